/*
 * Builds the bottom row of an editing dialog, pushed to the right by the leading stretch. The
 * buttons are children of the dialog and are deleted with it, while the layout has no parent until
 * the caller adds it to one.
 */
#include "dialog_buttons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

namespace kelvora::gui {

SaveCancelRow make_save_cancel_row(QDialog* dialog, const QString& save_text, const char* save_role,
                                   const char* cancel_role) {
    SaveCancelRow row;
    row.layout = new QHBoxLayout();
    row.layout->addStretch(1);
    row.save = new QPushButton(save_text, dialog);
    row.save->setProperty("role", save_role);
    row.save->setObjectName(QStringLiteral("save_button"));
    row.cancel = new QPushButton(QStringLiteral("Anuluj"), dialog);
    // Without a role the property stays unset, so style rules that select on it don't match.
    if (cancel_role) row.cancel->setProperty("role", cancel_role);
    row.cancel->setObjectName(QStringLiteral("cancel_button"));
    row.layout->addWidget(row.save);
    row.layout->addWidget(row.cancel);
    QObject::connect(row.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return row;
}

}  // namespace kelvora::gui
