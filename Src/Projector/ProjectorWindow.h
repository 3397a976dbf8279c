#pragma once
// The projector's window: its place and size from the movie and (for an
// enhanced projector) its settings, and its keys. Ctrl+Q quits, Ctrl+F
// switches full screen, Esc leaves full screen; a window without a border has
// no close button, so there Esc closes it.

#include "Src/Projector/AppendedMovie.h"

#include <QRect>
#include <QSize>

class TShockwaveFlash;

namespace projector {

// `screen` is the desktop's available area (centring), invalid when unknown.
void setUpWindow(TShockwaveFlash& player, const RuntimeResources& resources, QSize stage, const QRect& screen);

} // namespace projector
