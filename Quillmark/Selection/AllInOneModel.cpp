/*
 * Stores the selection's rectangle and signals a change of it.
 */
#include "Quillmark/Selection/AllInOneModel.h"

namespace pelmot {

AllInOneModel::AllInOneModel(QObject* parent)
    : QObject(parent)
{
}

void AllInOneModel::setRect(const Rect& rect)
{
    if (rect == m_rect)
        return;
    // Stored before the signal, so a slot that calls rect() reads the new value.
    m_rect = rect;
    emit rectChanged();
}

} // namespace pelmot
