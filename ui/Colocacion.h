#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where a window's frame of size `marco` goes on a screen's available area
// `zona`: centred, but a frame larger than the area keeps its top-left corner
// on it, so that its title bar and top controls can always be reached.
QPoint EsquinaDelMarco(const QRect& zona, const QSize& marco);
