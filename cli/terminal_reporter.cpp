#include "cli/terminal_reporter.h"

namespace quintaro::cli {

void TerminalReporter::CountdownStep(int, const std::string& text)
{
    if (!live_) {
        StatusChanged(text);
        return;
    }
    // Back to the start of the line; blanks cover what a longer text left.
    out_ << '\r' << text;
    if (text.size() < lineLength_) out_ << std::string(lineLength_ - text.size(), ' ') << '\r' << text;
    out_.flush();
    lineOpen_ = true;
    lineLength_ = text.size();
}

void TerminalReporter::StatusChanged(const std::string& text)
{
    EndLiveLine();
    out_ << text << '\n';
    out_.flush();
}

void TerminalReporter::EndLiveLine()
{
    if (!lineOpen_) return;
    out_ << '\n';
    out_.flush();
    lineOpen_ = false;
    lineLength_ = 0;
}

} // namespace quintaro::cli
