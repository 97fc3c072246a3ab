/*
 * Builds the trial run's fixed values on the first call and returns that one object afterwards.
 */
#include "standin/accounts.h"

namespace standin {

const TrialPharmacy& Trial()
{
    static const TrialPharmacy trial{
        "12.345.678/0001-95",
        "123.456.789-09",
        {"farmacia.teste", "senha-da-farmacia", "senha-do-vendedor", "12345678909"},
    };
    return trial;
}

} // namespace standin
