#include "massdist/BrickMatrix.h"
