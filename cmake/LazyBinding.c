// The first call of a function of a library that the program loads on demand (LazyLibraries.cmake):
// the library is opened, the function looked up, and its address kept in the stub's slot, so that
// later calls jump straight to it.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

#define PELMOT_HIDDEN __attribute__((visibility("hidden")))

// Written by LazyStubs.cmake for the program's libraries: names as one block of strings found by
// their offsets, the library of each function, and the slots the stubs jump through.
extern PELMOT_HIDDEN const char pelmot_lazy_library_names[];
extern PELMOT_HIDDEN const unsigned pelmot_lazy_library_offsets[];
extern PELMOT_HIDDEN void* pelmot_lazy_library_handles[];
extern PELMOT_HIDDEN const char pelmot_lazy_symbol_names[];
extern PELMOT_HIDDEN const unsigned pelmot_lazy_symbol_offsets[];
extern PELMOT_HIDDEN const unsigned short pelmot_lazy_symbol_libraries[];
extern PELMOT_HIDDEN void* pelmot_lazy_slots[];

PELMOT_HIDDEN void* pelmot_lazy_resolve(unsigned symbol);

// A library the program was built with and cannot find is the same failure as at start, only
// later; the program cannot go on without the function.
static void fail(const char* what, const char* name, const char* reason)
{
    fprintf(stderr, "pelmot: cannot load %s %s: %s\n", what, name, reason ? reason : "unknown reason");
    abort();
}

void* pelmot_lazy_resolve(unsigned symbol)
{
    const unsigned library = pelmot_lazy_symbol_libraries[symbol];
    const char* libraryName = pelmot_lazy_library_names + pelmot_lazy_library_offsets[library];
    void* handle = __atomic_load_n(&pelmot_lazy_library_handles[library], __ATOMIC_ACQUIRE);
    if (!handle) {
        // Threads that get here together each open it; the loader keeps one copy and counts them.
        handle = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            fail("library", libraryName, dlerror());
        __atomic_store_n(&pelmot_lazy_library_handles[library], handle, __ATOMIC_RELEASE);
    }
    const char* name = pelmot_lazy_symbol_names + pelmot_lazy_symbol_offsets[symbol];
    void* address = dlsym(handle, name);
    if (!address)
        fail("function", name, dlerror());
    __atomic_store_n(&pelmot_lazy_slots[symbol], address, __ATOMIC_RELEASE);
    return address;
}

// Entered from a stub with the function's number in r11 and the caller's arguments untouched in
// their registers: keeps every register an argument may be in (rax holds the vector count of a
// variadic call, r10 a static chain), resolves, and jumps on as if the caller had called the
// function itself. The stack stays 16-byte aligned at the call: the stub's caller left it at 8,
// and rbp plus eight registers plus the vector area restore the alignment.
__asm__(
    ".text\n"
    ".globl pelmot_lazy_bind\n"
    ".hidden pelmot_lazy_bind\n"
    ".type pelmot_lazy_bind, @function\n"
    "pelmot_lazy_bind:\n"
    "    pushq %rbp\n"
    "    movq %rsp, %rbp\n"
    "    pushq %rdi\n"
    "    pushq %rsi\n"
    "    pushq %rdx\n"
    "    pushq %rcx\n"
    "    pushq %r8\n"
    "    pushq %r9\n"
    "    pushq %rax\n"
    "    pushq %r10\n"
    "    subq $128, %rsp\n"
    "    movdqu %xmm0, 0(%rsp)\n"
    "    movdqu %xmm1, 16(%rsp)\n"
    "    movdqu %xmm2, 32(%rsp)\n"
    "    movdqu %xmm3, 48(%rsp)\n"
    "    movdqu %xmm4, 64(%rsp)\n"
    "    movdqu %xmm5, 80(%rsp)\n"
    "    movdqu %xmm6, 96(%rsp)\n"
    "    movdqu %xmm7, 112(%rsp)\n"
    "    movl %r11d, %edi\n"
    "    call pelmot_lazy_resolve\n"
    "    movq %rax, %r11\n"
    "    movdqu 0(%rsp), %xmm0\n"
    "    movdqu 16(%rsp), %xmm1\n"
    "    movdqu 32(%rsp), %xmm2\n"
    "    movdqu 48(%rsp), %xmm3\n"
    "    movdqu 64(%rsp), %xmm4\n"
    "    movdqu 80(%rsp), %xmm5\n"
    "    movdqu 96(%rsp), %xmm6\n"
    "    movdqu 112(%rsp), %xmm7\n"
    "    addq $128, %rsp\n"
    "    popq %r10\n"
    "    popq %rax\n"
    "    popq %r9\n"
    "    popq %r8\n"
    "    popq %rcx\n"
    "    popq %rdx\n"
    "    popq %rsi\n"
    "    popq %rdi\n"
    "    popq %rbp\n"
    "    jmp *%r11\n"
    ".size pelmot_lazy_bind, . - pelmot_lazy_bind\n");
