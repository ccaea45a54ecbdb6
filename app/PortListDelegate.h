#pragma once

#include <QStyledItemDelegate>

// Draws the open port list: each device's name followed by what is known of it (description,
// maker, serial number, by-id name), taken from kDetailsRole. The closed box shows the name
// alone, since that is the item's display text.
class PortListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kDetailsRole = Qt::UserRole + 1;

    using QStyledItemDelegate::QStyledItemDelegate;

    // The text a row shows: "ttyUSB0   FT232R USB UART · FTDI · …", or the name alone.
    static QString rowText(const QModelIndex &index);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
