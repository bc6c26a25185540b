#pragma once
// What the audience builder front calls for compute version v6: compile a
// stored record with the room's features and requirements. (The compiler
// itself is in compiler.hpp.)

#include "tzr/audience_builder/v6/compiler.hpp"
