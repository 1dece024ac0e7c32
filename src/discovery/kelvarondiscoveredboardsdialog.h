#pragma once

#include <QDialog>

class DiscoveredBoardList;
class QLabel;
class QPushButton;
class QTableView;

// Shows the boards discovery has heard (not owned; the window keeps the list
// for the whole session) and offers the selected address for the current
// tab's switch IP. Modeless: rows keep arriving while it is open.
class KelvaronDiscoveredBoardsDialog : public QDialog
{
    Q_OBJECT
public:
    KelvaronDiscoveredBoardsDialog(DiscoveredBoardList *boards, QWidget *parent = nullptr);

    // The selected row's address, empty when none is selected.
    QString selectedAddress() const;
    void selectRow(int row);
    // Tells whether discovery is listening, so an empty list explains itself.
    void setDiscoveryRunning(bool running);

signals:
    void useAddressRequested(const QString &address);

private:
    void onUseAddressClicked();
    void updateButtons();

    DiscoveredBoardList *boards;
    QTableView *view = nullptr;
    QLabel *stateLabel = nullptr;
    QPushButton *useButton = nullptr;
    QPushButton *closeButton = nullptr;
};
