#pragma once
// flash.filters and flash.display.BitmapData: the script classes over the
// renderer's filters and a script's own pixels.

#include "Player/Script/ScriptEngine.h"

#include <optional>

namespace flash {

// The filter classes under `flashPackage`.filters, and the `filters`
// property of clips, buttons and text fields.
void installFilterClasses(ScriptEngine& e, const ObjectPtr& flashPackage);
// Point, Rectangle and Matrix under flash.geom (`geom`).
void installGeomClasses(ScriptEngine& e, const ObjectPtr& geom);
// BitmapData under `flashPackage`.display, and MovieClip.attachBitmap.
void installBitmapClasses(ScriptEngine& e, const ObjectPtr& flashPackage);

// MovieClip's cacheAsBitmap, opaqueBackground and scrollRect.
void installClipCache(ScriptEngine& e);

// NetConnection and NetStream: progressive FLV streams and their status.
void installNetStream(ScriptEngine& e);

// Whether a value is a flash.geom.ColorTransform made by its constructor.
bool isColorTransformObject(const Value& v);

// The renderer's form of a script filter object; none for other values and
// for filters the renderer does not draw.
std::optional<Filter> rendererFilter(const Value& v);

// The pixels of a BitmapData as they will be at each render (a fill of them
// follows the script's changes); null for anything else.
std::shared_ptr<const QImage> bitmapPixels(const Value& v);

// The blend mode a script's value names: a name (letter case kept), a
// number's low byte, or nothing (the normal mode); anything else none.
std::optional<BlendMode> blendModeOf(const Value& v);

} // namespace flash
