#pragma once

#include <string_view>

// Writes the whole of `texto` to `fd`, going on after partial writes and
// interruptions; false, with errno set, where the system refuses.
bool EscribeTodo(int fd, std::string_view texto);
