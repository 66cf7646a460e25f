// Placeholder until this part is built.
#include "rules/card_seven.h"

#include <type_traits>

void HandleCardSeven() {}
