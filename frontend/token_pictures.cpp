// Placeholder until this part is built.
#include "frontend/token_pictures.h"

#include <type_traits>

void BuildTokenPictures() {}
void DrawStartTokens() {}
