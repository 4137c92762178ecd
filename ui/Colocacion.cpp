/*
 * Centres by halving the leftover space, then clamps: 800 minus 1000 gives -100, raised to
 * zona.left().
 */
#include "Colocacion.h"

#include <algorithm>

QPoint EsquinaDelMarco(const QRect& zona, const QSize& marco)
{
    const int x = zona.left() + (zona.width() - marco.width()) / 2;
    const int y = zona.top() + (zona.height() - marco.height()) / 2;
    return {std::max(x, zona.left()), std::max(y, zona.top())};
}
