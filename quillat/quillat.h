// quillat: screenshots of a surface texture saved as PNG. Include only this.
#pragma once
#include "quillat/src/capture.h"
