// A record of a run, played back in place of the panel: each AUX call must be the call the record
// holds next, and gets the answer recorded for it, a failure included. The first call that
// differs fails, and so does every call after it: the program then ends as it does on a link
// that failed, and the trace says where the run left the record.
#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <string>
#include <vector>

#include "sim/ctl_records.h"

namespace tcon_sim {

struct RecordedTransaction {
    bool write = false;
    std::uint32_t address = 0;
    std::uint32_t asked = 0;
    std::vector<std::uint8_t> bytes;  // written, or answered
    bool ok = false;
    ctl::Result libraryResult = 0;  // non-zero when the library itself failed
};

// The transactions of a record of version 1. Throws PanelFileError naming the line that is not
// one. `cut`, when given, tells whether the record says it was cut short (its last line), or ends
// in the middle of a line, which is then left out.
std::vector<RecordedTransaction> ParseRecord(std::istream& in, bool* cut = nullptr);

class Replay {
  public:
    // Throws PanelFileError when the record cannot be read.
    explicit Replay(std::filesystem::path record);

    const std::filesystem::path& File() const { return file_; }

    // Answers `args` from the record. When the call differs from the record, or comes after its
    // end, `difference` gets the line that says so (empty otherwise) and the call fails.
    ctl::Result Answer(ctl::AuxRecord& args, std::string& difference);

  private:
    std::filesystem::path file_;
    std::vector<RecordedTransaction> transactions_;
    std::size_t next_ = 0;
    bool cut_ = false;
    bool lost_ = false;
};

}  // namespace tcon_sim
