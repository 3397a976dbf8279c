#pragma once
// The characters a movie imports from other movies (ImportAssets), read from
// files in the movie's own folder or below it; any other source (absolute
// paths, "..", URLs) is refused, and an imported movie's own imports are not
// followed.

#include "Player/Display/Stage.h"

#include <QString>

namespace flash {

ImportedCharacters loadImports(const Movie& movie, const QString& movieFolder);

// The file an import url names inside `folder`, or an empty string when the
// url leaves the folder or is not a plain relative path.
QString importPath(const QString& folder, const std::string& url);

} // namespace flash
