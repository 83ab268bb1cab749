// The device context handed to drawing callbacks: a painter over a picture-sized image, so
// whatever is drawn through it is scaled with the picture.
#pragma once

class QPainter;

using HDC = QPainter*;
