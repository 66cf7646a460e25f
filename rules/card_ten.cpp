// Placeholder until this part is built.
#include "rules/card_ten.h"

#include <type_traits>

void HandleCardTen() {}
