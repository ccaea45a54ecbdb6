#include "app/QtUiPrompts.h"

#include <QFileDialog>
#include <QMessageBox>

void QtUiPrompts::showError(const QString &text)
{
    QMessageBox::critical(m_parent, appTitle(), text, QMessageBox::Ok);
}

void QtUiPrompts::showNotice(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, appTitle(), text, QMessageBox::Ok, m_parent);
    box.exec();
}

std::optional<QString> QtUiPrompts::openFile(const QString &title, const QString &folder,
                                             const QStringList &filters, int selectedFilter)
{
    QFileDialog dialog(m_parent, title, folder);
    // Qt's own dialog, in the application's colours: a desktop's dialog would bring its own.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(filters);
    if (selectedFilter >= 0 && selectedFilter < filters.size())
        dialog.selectNameFilter(filters.at(selectedFilter));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}
