#pragma once

#include "kelvarondutype.h"
#include "switchconfig.h"

#include <QDialog>
#include <QSet>
#include <QString>

class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class KelvaronSettings;

// Edits one IP list of a test bench in place: the host list (dutIndex -1) or
// the veth, eth or product list of one DUT. Table edits reach the model only
// through Confirm; Remove and Clear delete the routes that use the removed
// addresses at once (they are not undone by closing the dialog). After a
// Confirm the routes follow renamed addresses, lose removed ones and are
// checked again. GUI thread only; config must outlive the dialog.
class KelvaronIPDialog : public QDialog
{
    Q_OBJECT
public:
    KelvaronIPDialog(int dutIndex, KelvaronDUTType type, SwitchConfig *config, QWidget *parent = nullptr);

public slots:
    void onAddButtonClicked();
    void onRemoveButtonClicked();
    void onClearButtonClicked();
    void onTableItemChanged(QTableWidgetItem *item);
    void onConfirmButtonClicked();
    void onAdvancedButtonClicked();

private:
    IpList *editedList() const;
    QString windowTitleForKind() const;
    void buildUsedElsewhere();
    void fillTable();
    void appendRow(const QString &ip, const IpEntry &entry, bool keepLoadedIp);
    QString generateFreeIp() const;
    // The validation walk and the store; false (after its message) stores nothing.
    bool validateAndStore();

    KelvaronSettings *settings;
    SwitchConfig *config;
    QSet<QString> usedElsewhere;
    int dutIndex;
    int dutType;
    bool vlanEditable;
    bool subnetEditable;
    QTableWidget *table = nullptr;
    QPushButton *addButton = nullptr;
    QPushButton *removeButton = nullptr;
    QPushButton *clearButton = nullptr;
    QPushButton *confirmButton = nullptr;
    QPushButton *advancedButton = nullptr;
};
