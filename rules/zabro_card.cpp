// Placeholder until this part is built.
#include "rules/zabro_card.h"

#include <type_traits>

void HandleZabroCard() {}
