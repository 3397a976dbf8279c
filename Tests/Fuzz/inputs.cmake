# The readers of what programs take from pages, files and the network. Where
# the code lies in a program rather than a library, its few files are built
# into the target itself.
set(fuzz_src ${PROJECT_SOURCE_DIR}/Src)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FUZZ_GUMBO REQUIRED IMPORTED_TARGET gumbo)
pkg_check_modules(FUZZ_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(Threads REQUIRED)
# Pellum's page scanner.
mantaro_fuzz_target(fuzz_page_scan ${CMAKE_CURRENT_LIST_DIR}/FuzzPageScan.cpp
  ${fuzz_src}/Pellum/PageScan.cpp ${fuzz_src}/Pellum/Helper.cpp ${fuzz_src}/Pellum/MovieCache.cpp
  LIBS platform Qt6::Core PkgConfig::FUZZ_GUMBO)
# The bandwidth simulator's local server, a request at a time.
# The socket engine, a module of the program, is linked in and found in the
# program itself.
mantaro_fuzz_target(fuzz_bandsim ${CMAKE_CURRENT_LIST_DIR}/FuzzBandSim.cpp
  ${fuzz_src}/Mantaro/Dialogs/HttpServerThread.cpp ${fuzz_src}/Mantaro/Dialogs/HttpEngine.cpp
  LIBS PkgConfig::FUZZ_HTTPLIB Threads::Threads ${CMAKE_DL_LIBS})
target_compile_definitions(fuzz_bandsim PRIVATE MANTARO_MODULE_DIR="lib/mantaro")
set_target_properties(fuzz_bandsim PROPERTIES ENABLE_EXPORTS ON)
# Kelvo's document loading and colouring.
mantaro_fuzz_target(fuzz_text_file ${CMAKE_CURRENT_LIST_DIR}/FuzzTextFile.cpp
  ${fuzz_src}/Kelvo/TextFile.cpp ${fuzz_src}/Kelvo/FileNames.cpp ${fuzz_src}/Kelvo/ASTokenizer.cpp
  ${fuzz_src}/Kelvo/ASKeywords.cpp LIBS platform platformcore Qt6::Core)
# The news answer, the news address and the stored news page.
mantaro_fuzz_target(fuzz_news ${CMAKE_CURRENT_LIST_DIR}/FuzzNews.cpp
  ${fuzz_src}/Mantaro/Dialogs/NewsGetter.cpp ${fuzz_src}/Mantaro/Dialogs/NewsGetter.h
  ${fuzz_src}/Mantaro/Dialogs/NewsList.cpp ${fuzz_src}/Mantaro/Dialogs/NewsList.h
  LIBS platform Qt6::Widgets Qt6::Network)
set_target_properties(fuzz_news PROPERTIES AUTOMOC ON)
# The player's load sandbox.
mantaro_fuzz_target(fuzz_sandbox ${CMAKE_CURRENT_LIST_DIR}/FuzzSandbox.cpp LIBS flashcore fixtures Qt6::Gui)
# Icon files.
mantaro_fuzz_target(fuzz_icon ${CMAKE_CURRENT_LIST_DIR}/FuzzIcon.cpp LIBS swfengine fixtures)
