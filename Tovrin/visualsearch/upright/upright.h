#pragma once
// The upright estimate of a picture: the scoring and decision over text
// lines and faces, and the observers that find them (Tesseract, OpenCV).

#include "Tovrin/visualsearch/upright/upright_estimator.h"
#include "Tovrin/visualsearch/upright/upright_observers.h"
