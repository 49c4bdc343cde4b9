#include "answer.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "session.h"

namespace answer {
namespace {

struct State {
    bool expected = false;
    Kind kind = Kind::kReportsOnThePanel;
    nlohmann::json object;
    bool detailSet = false;
    std::string failureLines;
};

State& The() {
    static State state;
    return state;
}

// A path names a file that is there when the object is printed, or it is "": a script that
// opens what it is told must not be sent to a journal that was removed on the way out.
void KeepOnlyPathsThatExist(nlohmann::json& object) {
    for (const char* key : {"journal", "backup", "previous"}) {
        const auto found = object.find(key);
        if (found == object.end() || !found->is_string() || found->get<std::string>().empty()) {
            continue;
        }
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::path(found->get<std::string>()), ec)) {
            *found = "";
        }
    }
}

}  // namespace

void Expect(Kind kind, const std::string& outcome, nlohmann::json ownKeys) {
    State& state = The();
    state.expected = true;
    state.kind = kind;
    state.object = std::move(ownKeys);
    state.object[kOutcome] = outcome;
    state.object[kDetail] = "";
    state.object[kExitCode] = RC_OK;
}

bool Expected() {
    return The().expected;
}

void Set(const std::string& key, nlohmann::json value) {
    State& state = The();
    if (!state.expected) {
        return;
    }
    // A key the command did not announce would make the object differ between its endings.
    if (!state.object.contains(key)) {
        std::fprintf(stderr, "tconctl: internal: the answer has no key %s\n", key.c_str());
        return;
    }
    state.object[key] = std::move(value);
}

void SetOutcome(const std::string& outcome) {
    Set(kOutcome, outcome);
}

void SetDetail(const std::string& detail) {
    Set(kDetail, detail);
    The().detailSet = true;
}

void NoteFailureLine(const std::string& line) {
    State& state = The();
    state.failureLines += (state.failureLines.empty() ? "" : "; ") + line;
}

ResultCode Tell(bool json, const std::string& outcome, const nlohmann::json& keys,
                const std::string& detail, ResultCode code) {
    if (json) {
        SetOutcome(outcome);
        for (const auto& [key, value] : keys.items()) {
            Set(key, value);
        }
        SetDetail(detail);
        return code;
    }
    if (code != RC_OK) {
        return Refuse(detail, code);
    }
    std::printf("%s\n", detail.c_str());
    KeepCodeWhateverTheAnswer();
    return RC_OK;
}

ResultCode Print(ResultCode code) {
    State& state = The();
    if (!state.expected) {
        return code;
    }
    state.expected = false;
    if (!state.detailSet) {
        state.object[kDetail] = state.failureLines;
    }
    state.object[kExitCode] = code;
    KeepOnlyPathsThatExist(state.object);
    // A file name need not be UTF-8; its bytes must not cost the object.
    std::printf(
        "%s\n",
        state.object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    if (state.kind == Kind::kIsTheOutput) {
        const ResultCode written = AnswerWritten();
        return code != RC_OK ? code : written;
    }
    KeepCodeWhateverTheAnswer();
    return code;
}

}  // namespace answer
