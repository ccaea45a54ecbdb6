/*
 * Shows errors, notices, file choices and text questions as modal Qt dialogs over m_parent, titled
 * with appTitle(). Each call returns once its dialog closes.
 */
#include "app/QtUiPrompts.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

void QtUiPrompts::showError(const QString &text)
{
    QMessageBox::critical(m_parent, appTitle(), text, QMessageBox::Ok);
}

void QtUiPrompts::showNotice(const QString &text)
{
    // NoIcon: unlike showError, a notice carries no icon.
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
    // An index out of range, such as -1, selects no filter here.
    if (selectedFilter >= 0 && selectedFilter < filters.size())
        dialog.selectNameFilter(filters.at(selectedFilter));
    // Cancelling, or accepting with no file, gives nothing; otherwise the first file, which
    // ExistingFile makes the only one.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> QtUiPrompts::askText(const QString &label, const QString &initial)
{
    QInputDialog dialog(m_parent);
    dialog.setWindowTitle(appTitle());
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setLabelText(label);
    dialog.setTextValue(initial);
    // Only a cancel gives nothing; an accepted empty text is still a value.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}
