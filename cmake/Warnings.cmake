# Strict warnings everywhere; errors in CI. Never fast-math: the model's
# 32-bit rounding is part of its behaviour.
add_compile_options(-Wall -Wextra -Wpedantic)
if(VINTREL_WERROR)
    add_compile_options(-Werror)
endif()
