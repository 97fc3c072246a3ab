// The masked-field model under any text set into it (a settings file may hold
// anything) and any editing. Whatever happens, the text has the mask's full
// length with every literal at its place and a digit or a space at every
// other position; a field's own text set back into it is unchanged; Escape
// returns to the text from before editing.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/text/edit_mask.h"

namespace {

using quintaro::EditMask;

constexpr const char* kMasks[] = {"00\\.000\\.000\\/0000\\-00;1;_", "000\\.000\\.000\\-00;1;_"};

class Checked {
public:
    explicit Checked(EditMask mask) : mask_(std::move(mask)), empty_(mask_.Text()), base_(empty_) { Check(); }

    void Run(FuzzedDataProvider& in)
    {
        const std::size_t length = mask_.Length();
        const auto caret = [&] { return in.ConsumeIntegralInRange<std::size_t>(0, length + 2); };
        switch (in.ConsumeIntegralInRange(0, 6)) {
        case 0: {
            mask_.SetText(in.ConsumeRandomLengthString(64));
            if (mask_.Modified()) std::abort();
            base_ = mask_.Text();
            Check();
            mask_.SetText(base_);
            if (mask_.Text() != base_) std::abort();
            break;
        }
        case 1:
            if (const auto after = mask_.Type(caret(), in.ConsumeIntegral<char>()); after && *after > length)
                std::abort();
            break;
        case 2: {
            const std::size_t from = caret();
            mask_.Erase(from, caret());
            break;
        }
        case 3:
            mask_.Backspace(caret());
            break;
        case 4:
            mask_.Delete(caret());
            break;
        case 5:
            mask_.BeginEdit();
            base_ = mask_.Text();
            break;
        default:
            mask_.Abandon();
            if (mask_.Text() != base_ || mask_.Modified()) std::abort();
            break;
        }
        Check();
    }

private:
    void Check() const
    {
        const std::string text = mask_.Text();
        const std::string shown = mask_.DisplayText();
        if (text.size() != mask_.Length() || shown.size() != mask_.Length()) std::abort();
        bool blank = true;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (mask_.IsLiteral(i)) {
                if (text[i] != empty_[i] || shown[i] != empty_[i]) std::abort();
            } else if (text[i] != ' ') {
                if (text[i] < '0' || text[i] > '9' || shown[i] != text[i]) std::abort();
                blank = false;
            }
        }
        if (mask_.IsBlank() != blank) std::abort();
        if (const auto missing = mask_.RefusesExit(); missing && (mask_.IsLiteral(*missing) || text[*missing] != ' '))
            std::abort();
    }

    EditMask mask_;
    const std::string empty_; // the untouched text: literals and spaces
    std::string base_;        // what Escape returns to
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    std::optional<EditMask> mask;
    if (in.ConsumeIntegralInRange(0, 7) != 0) {
        mask.emplace(in.PickValueInArray(kMasks));
    } else {
        try {
            mask.emplace(in.ConsumeRandomLengthString(32));
        } catch (const std::invalid_argument&) {
            return 0; // a mask the model does not support, as documented
        }
    }
    Checked field(std::move(*mask));
    while (in.remaining_bytes() > 0) field.Run(in);
    return 0;
}
