// Setting the clock by hand where the network blocks NTP: the commands,
// once, for the run's explanations and the diagnosis alike.
#pragma once

namespace quintaro {

inline constexpr char kSetClockByHand[] =
    "\"sudo timedatectl set-ntp false\" e depois \"sudo timedatectl set-time 'AAAA-MM-DD HH:MM:SS'\", com a hora "
    "certa";

} // namespace quintaro
