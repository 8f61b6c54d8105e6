// tessik: UTF-8 checks and the character-by-character reveal of a line. Include only this.
#pragma once
#include "tessik/src/progress.h"
#include "tessik/src/utf8.h"
