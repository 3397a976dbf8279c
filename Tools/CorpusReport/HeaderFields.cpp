// The file kind and the header facts of the movie in it.

#include "Tools/CorpusReport/ReportFields.h"
#include "Engine/SWFParser.h"

namespace {

void headerFields(const report::ReportContext& ctx, report::JsonLine& out)
{
    swf::TSWFParser parser(ctx.path());
    const swf::TSWFFileKind kind = parser.GetFileKind();
    parser.ReadHeaderOfKind(kind); // facts stay 0 when the header does not read
    out.add("kind", static_cast<int>(kind));
    out.add("version", parser.GetVersion());
    out.add("fileSize", parser.GetFileSize());
    out.add("width", parser.GetWidth());
    out.add("height", parser.GetHeight());
    // The raw 8.8 value: integer byte high, fraction byte low.
    out.add("frameRate", parser.GetFrameRate() * 256 + parser.GetFrameRateFraction());
    out.add("frameCount", parser.GetFrameCount());
    out.add("lengthMismatch", parser.HasLengthMismatch());
}

} // namespace

MZR_REPORT_FIELDS(100, headerFields);
