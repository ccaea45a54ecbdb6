#include "app/PortComboBox.h"

#include <QAbstractItemView>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>

namespace {

// Kept beside the neighbour's caption, so that it does not look squeezed.
constexpr int kCaptionRoom = 12;

} // namespace

PortComboBox::PortComboBox(QWidget *parent)
    : QComboBox(parent)
{
    connect(this, &QComboBox::currentIndexChanged, this, &PortComboBox::updateToolTip);
    // A device's details may change under the same name and row.
    connect(model(), &QAbstractItemModel::dataChanged, this, &PortComboBox::updateToolTip);
    connect(model(), &QAbstractItemModel::rowsInserted, this, &PortComboBox::updateToolTip);
    connect(model(), &QAbstractItemModel::rowsRemoved, this, &PortComboBox::updateToolTip);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (m_listClosing)
            emit picked(index);
    });
}

void PortComboBox::updateToolTip()
{
    // The whole name, then the row's own tooltip (the device's path and details) if any.
    const QString details
        = currentIndex() >= 0 ? itemData(currentIndex(), Qt::ToolTipRole).toString() : QString();
    setToolTip(details.isEmpty() ? currentText() : currentText() + QLatin1Char('\n') + details);
    // Screen readers take a box's current text as its name (Qt on Linux): the description
    // says what the box is, then what is known of the device.
    setAccessibleDescription(details.isEmpty() ? QStringLiteral("Port")
                                               : QStringLiteral("Port\n") + details);
}

void PortComboBox::showPopup()
{
    // The box's own palette is light; the list it opens is part of the dark window.
    view()->setPalette(window()->palette());
    QComboBox::showPopup();
}

void PortComboBox::hidePopup()
{
    // The open list closes first, then reports the entry picked in it, in the same event;
    // a close without a pick (Escape) reports nothing.
    m_listClosing = true;
    QComboBox::hidePopup();
    QMetaObject::invokeMethod(
        this, [this] { m_listClosing = false; }, Qt::QueuedConnection);
}

QRect PortComboBox::textRect() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                   this);
}

QString PortComboBox::shownText() const
{
    return fontMetrics().elidedText(currentText(), Qt::ElideRight, textRect().width());
}

void PortComboBox::paintEvent(QPaintEvent *)
{
    // QComboBox's own drawing, with the label's text elided to the field it is drawn in.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = shownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void PortComboBox::widenInto(QPushButton *neighbour, const QStringList &captions)
{
    int needed = 0;
    for (const QString &caption : captions) {
        QStyleOptionButton option;
        option.initFrom(neighbour);
        option.text = caption;
        const QSize text = neighbour->fontMetrics().size(Qt::TextShowMnemonic, caption);
        needed = std::max(needed,
                          neighbour->style()
                              ->sizeFromContents(QStyle::CT_PushButton, &option, text, neighbour)
                              .width());
    }
    const int spare = neighbour->width() - needed - kCaptionRoom;
    if (spare <= 0)
        return;
    QRect button = neighbour->geometry();
    button.setLeft(button.left() + spare);
    neighbour->setGeometry(button);
    resize(width() + spare, height());
}
