// Placeholder until this part is built.
#include "rules/card_eleven.h"

#include <type_traits>

void HandleCardEleven() {}
