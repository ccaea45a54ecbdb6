#pragma once

#include "app/TextFormat.h"

#include <QString>
#include <QStringList>

#include <optional>

// The one seam for every modal box and file dialog. The window asks through it; the app uses
// QtUiPrompts, and tests install a fake that records the calls and answers at once.
class UiPrompts
{
public:
    virtual ~UiPrompts() = default;

    // "Kelvra 23": the window's caption and the caption of every box.
    static QString appTitle()
    {
        return QString::fromUtf8(TextFormat::kAppTitle.data(),
                                 qsizetype(TextFormat::kAppTitle.size()));
    }
    // The file-open dialog's title, for Load Image and Load Movie alike.
    static QString openDialogTitle() { return QStringLiteral("Select Image File"); }

    // The standard error display: modal, captioned with the application title, error icon,
    // the text (already passed through TextFormat::errorText) and an OK button.
    virtual void showError(const QString &text) = 0;

    // A notice: modal, captioned with the application title, the text and an OK button; no
    // icon.
    virtual void showNotice(const QString &text) = 0;

    // A file-open dialog. filters are "Description (*.ext)" entries; selectedFilter is the
    // 0-based entry chosen at start (or -1 for the dialog's own). Returns the chosen path,
    // or nothing when the user cancels.
    virtual std::optional<QString> openFile(const QString &title, const QString &folder,
                                            const QStringList &filters, int selectedFilter)
        = 0;

    // A one-line text box: modal, captioned with the application title, label above the field,
    // which starts with initial, and OK and Cancel. Returns the text, or nothing when the user
    // cancels.
    virtual std::optional<QString> askText(const QString &label, const QString &initial) = 0;
};
