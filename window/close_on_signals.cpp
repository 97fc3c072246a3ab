/*
 * Turns the termination signals' descriptor into one call of close on the notifier's thread.
 */
#include "window/close_on_signals.h"

namespace quintaro {

std::unique_ptr<QSocketNotifier> CloseOnSignals::OnSignal(std::function<void()> close) const
{
    auto notifier = std::make_unique<QSocketNotifier>(signals_.Descriptor(), QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                     [this, close = std::move(close)] {
                         // Empties what is pending first, so signals that arrived together close
                         // once.
                         while (signals_.Take()) {
                         }
                         close();
                     });
    return notifier;
}

} // namespace quintaro
