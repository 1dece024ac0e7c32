#pragma once

#include "switchconfig.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class KelvaronSettings;

// Edits the routes of one DUT in place. Opening it drops the routes whose
// addresses are gone (with the route check's box); Add, Remove and the
// route-enable check box act on the model at once; the combo boxes and the
// optional product MAC (kept in staticArp under the product IP) reach it
// only through Confirm. GUI thread only; config must outlive the dialog.
class KelvaronRouteDialog : public QDialog
{
    Q_OBJECT
public:
    KelvaronRouteDialog(int dutIndex, SwitchConfig *config, QWidget *parent = nullptr);

public slots:
    void onAddButtonClicked();
    void onRemoveButtonClicked();
    void onConfirmButtonClicked();
    void onEnableRouteCheckboxChanged(int state);
    void onTableItemChanged(QTableWidgetItem *item);

private:
    void fillTable();
    QComboBox *makeCombo(const IpList &list, const QString &current);
    // The four combo boxes of a row, or false when one is missing.
    bool rowCombos(int row, QComboBox *(&combos)[4]) const;
    static QString combinationKey(const RouteEntry &route);
    // The validation walk and the store; false (after its message) stores nothing.
    bool validateAndStore();

    KelvaronSettings *settings;
    SwitchConfig *config;
    DutConfig *dut;
    int dutIndex;
    QTableWidget *table = nullptr;
    QPushButton *addButton = nullptr;
    QPushButton *removeButton = nullptr;
    QPushButton *confirmButton = nullptr;
    QCheckBox *enableRouteCheck = nullptr;
};
