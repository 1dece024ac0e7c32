#pragma once

#include "dutconfig.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

// The link-layer extras of one DUT: a custom MAC for its port eth<N> and the
// static ARP entries of namespace dut<N> (shared with the route dialog, which
// keeps each route's product MAC there). The widgets are the working copy;
// the DutConfig changes only on a successful Confirm. A MAC that fails the
// MAC check is refused as soon as it is typed, so it never reaches the model
// from here. GUI thread only; dut must outlive the dialog.
class KelvaronAdvancedDialog : public QDialog
{
    Q_OBJECT
public:
    KelvaronAdvancedDialog(int dutIndex, DutConfig *dut, QWidget *parent = nullptr);

public slots:
    void onAddArpEntry();
    void onRemoveArpEntry();
    void onConfirmButtonClicked();
    void onArpTableItemChanged(QTableWidgetItem *item);

private:
    void fillFromModel();
    // The validation walk and the store; false (after its message) stores nothing.
    bool validateAndStore();

    int dutIndex;
    DutConfig *dut;
    QLineEdit *macEdit = nullptr;
    QTableWidget *arpTable = nullptr;
    QPushButton *addButton = nullptr;
    QPushButton *removeButton = nullptr;
    QPushButton *confirmButton = nullptr;
};
