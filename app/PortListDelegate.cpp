/*
 * Gives each open-list row its name followed by its details, while the item's display text, which
 * the closed box shows, stays the name.
 */
#include "app/PortListDelegate.h"

QString PortListDelegate::rowText(const QModelIndex &index)
{
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString details = index.data(kDetailsRole).toString();
    return details.isEmpty() ? name : name + QStringLiteral("   ") + details;
}

void PortListDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->text = rowText(index);
}
