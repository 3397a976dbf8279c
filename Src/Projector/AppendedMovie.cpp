#include "Src/Projector/AppendedMovie.h"

#include "Engine/Convert.h"

#include <QFile>

#include <cstdio>
#include <memory>

namespace projector {

namespace {

// More than any movie the suite writes into a projector.
constexpr std::uint64_t kMaxMovieBytes = std::uint64_t(512) << 20;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

QByteArray readAppendedMovie(const QString& executable)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(QFile::encodeName(executable).constData(), "rb"));
    if (!file)
        return {};
    const std::uint64_t start = swf::FindProjectorTrailer(file.get());
    if (start == 0 || std::fseek(file.get(), 0, SEEK_END) != 0)
        return {};
    const long end = std::ftell(file.get());
    if (end < 8 || static_cast<std::uint64_t>(end) - 8 <= start)
        return {};
    const std::uint64_t length = static_cast<std::uint64_t>(end) - 8 - start;
    if (length > kMaxMovieBytes || std::fseek(file.get(), static_cast<long>(start), SEEK_SET) != 0)
        return {};
    QByteArray movie(static_cast<qsizetype>(length), Qt::Uninitialized);
    if (std::fread(movie.data(), 1, static_cast<std::size_t>(length), file.get()) != length)
        return {};
    return movie;
}

} // namespace projector
