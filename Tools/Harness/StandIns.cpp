#include "Tools/Harness/StandIns.h"

namespace harness {

flash::OutsideWorld corpusOutsideWorld()
{
    using flash::FileChoice;
    flash::OutsideWorld world;
    world.fileDialog = [](const flash::FileDialogAsk& ask, std::function<void(std::vector<FileChoice>)> done) {
        std::vector<FileChoice> picked;
        if (ask.kind == flash::FileDialogAsk::Kind::Save) {
            if (ask.defaultName.starts_with("debug-success"))
                picked.push_back({{}, ask.defaultName, 0, {}, {}});
        } else {
            bool select = false;
            for (const auto& [description, extensions] : ask.filters)
                select = select || description == "debug-select-success";
            if (select && ask.kind == flash::FileDialogAsk::Kind::Open)
                picked.push_back({{}, "test.txt", 13, {}, {}});
            else if (select)
                for (const char* name : {"test1.txt", "test2.txt", "test3.txt"})
                    picked.push_back({{}, name, 13, {}, {}});
        }
        done(std::move(picked));
    };
    world.fileTransfer = [](const flash::FileTransfer& t, std::function<void(flash::FileTransferResult)> done) {
        using Outcome = flash::FileTransferResult::Outcome;
        if (t.url.find("debug-error-statuscode") != std::string::npos)
            done({Outcome::HttpError, 404});
        else if (t.url.find("debug-success") != std::string::npos)
            done({Outcome::Complete, 200});
        else
            done({Outcome::IoError, 0});
    };
    return world;
}

} // namespace harness
