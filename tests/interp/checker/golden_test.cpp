// Source line -> normalized text and code, written out by hand from the
// descriptions of the token code; and rejected lines with the position the
// cursor goes to. Each line is checked on a fresh program, so names are
// numbered in the order the code meets them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/interp/support/checker_fixture.h"

namespace checkertest {
namespace {

using Golden = GoldenLine;

// Assignments of every type and operator.
const Golden kAssignments[] = {
    {"a = 1", "a = 1", "#1 159 a@0 0"},
    {"x% = 2", "x% = 2", "#2 1 36 x@1 0"},
    {"f! = x", "f! = x", "158 x@0 0 49 165 f@2 0"},
    {"w& = n", "w& = n", "158 n@0 0 1 161 w@3 0"},
    {"w& := n", "w& := n", "158 n@0 0 1 897 161 w@3 0"},
    {"b| := n", "b| := n", "158 n@0 0 1 899 163 b@4 0"},
    {"s$ = \"ab\"\"c\"", "s$ = \"ab\"\"c\"", "s:ab\"c 424 s@5 0"},
    {"a=1,b=2", "a=1,b=2", "#1 159 a@0 0 #2 159 b@0 0"},
    {"x:=5", "x :=5", "#5 159 x@0 0"},
    {"i%++", "i%++", "37 i@1 0"},
    {"x -= 2", "x -= 2", "#2 175 x@0 0"},
    {"x /= 2", "x /= 2", "#2 177 x@0 0"},
    {"n% ^= 3", "n% ^= 3", "#3 1 227 n@1 0"},
    {"n% |= 3", "n% |= 3", "#3 1 44 n@1 0"},
    {"k& <<= 1", "k& <<= 1", "#1 1 187 k@3 0"},
    {"k& >>= 1", "k& >>= 1", "#1 1 188 k@3 0"},
    {"c| --", "c| --", "202 c@4 0"},
    {"f! &= g!", "f! &= g!", "164 g@2 0 2 49 199 f@2 0"},
    {"a(i) = 5", "a(i) = 5", "158 i@0 0 1 #5 357 a@6"},
    {"a(i, j) += 1", "a(i, j) += 1", "158 i@0 0 1 158 j@0 0 1 387 a@6 2 #1 492"},
    {"c%(1)++", "c%(1)++", "#1 1 377 c@7 503"},
    {"w&(2) := 7", "w&(2) := 7", "#2 1 #7 1 897 369 w@9"},
    {"f!(1) ^= 1", "f!(1) ^= 1", "#1 1 378 f@8 #1 49 509"},
    {"s$(2) = \"x\"", "s$(2) = \"x\"", "#2 1 s:x 429 s@11"},
    {"s$(1, 2) = t$", "s$(1, 2) = t$", "#1 1 #2 1 425 t@5 0 433 s@11 2"},
    {"r.x = 5", "r.x = 5", "#5 1 638 r@17 x@14"},
    {"r.x += 2", "r.x += 2", "634 r@17 x@14 #2 1 65 638 r@17 x@14"},
    {"r.x++", "r.x++", "634 r@17 x@14 80 638 r@17 x@14"},
    {"r.x <<= 1", "r.x <<= 1", "634 r@17 x@14 #1 1 12 638 r@17 x@14"},
    {"r.y# *= 2", "r.y# *= 2", "635 r@17 y@15 #2 5 639 r@17 y@15"},
    {"r.y# --", "r.y# --", "635 r@17 y@15 91 639 r@17 y@15"},
    {"r.s$ = \"a\"", "r.s$ = \"a\"", "s:a 623 r@17 s@16"},
    {"r. = s.", "r. = s.", "646 r@17 646 s@17 647"},
    {"r. = T:{1000}", "r. = T:{1000}", "646 r@17 #1000 1 650 T@13 647"},
    {"T:{1000} = r.", "T:{1000} = r.", "#1000 1 650 T@13 646 r@17 647"},
    {"T:{a} = U:{b}", "T:{a} = U:{b}", "158 a@0 0 1 650 T@13 158 b@0 0 1 650 U@13 647"},
    {"T: r.", "T: r.", "637 T@13 r@17"},
    {"lab:", "lab:", "984 lab@21"},
    // The operator statements and their abbreviations.
    {"INC i%", "INC i%", "37 i@1 0"},
    {"INCi%", "INC i%", "37 i@1 0"},
    {"ADD i%, 1", "ADD i%, 1", "#1 1 39 i@1 0"},
    {"a i%, 1", "ADD i%, 1", "#1 1 39 i@1 0"},
    {"LET x& = n", "LET x& = n", "158 n@0 0 1 161 x@3 0"},
    {"LET x& := n", "LET x& := n", "158 n@0 0 1 161 x@3 0"},
    {"le x = 1", "LET x = 1", "#1 159 x@0 0"},
    {"DEC a(1)", "DEC a(1)", "#1 1 376 a@6 491"},
    {"SHL b|, 2", "SHL b|, 2", "#2 1 196 b@4 0"},
    {"XOR n%, m%", "XOR n%, m%", "89 m@1 0 2 1 227 n@1 0"},
    {"ADD r.x, 1", "ADD r.x, 1", "634 r@17 x@14 #1 1 65 638 r@17 x@14"},
    {"MUL r.y#, 3", "MUL r.y#, 3", "635 r@17 y@15 #3 5 639 r@17 y@15"},
    {"CLR a, b$, c(1)", "CLR a, b$, c(1)", "167 a@0 0 404 0 424 b@5 0 #1 1 475 0 357 c@6"},
    {"CLR n%, s$(1), r.x, r.y#", "CLR n%, s$(1), r.x, r.y#",
     "166 n@1 0 #1 1 404 0 429 s@11 601 638 r@17 x@14 475 0 639 r@17 y@15"},
    {"SWAP a, b", "SWAP a, b", "222 a@0 0 b@0 0"},
    {"SWAP f!, g!", "SWAP f!, g!", "226 f@2 0 g@2 0"},
    {"SWAP a, b(1)", "SWAP a, b(1)", "#1 1 376 b@6 204 a@0 0 209"},
    {"SWAP a(1), b", "SWAP a(1), b", "#1 1 376 a@6 204 b@0 0 209"},
    {"SWAP s$(1), t$(2, 3)", "SWAP s$(1), t$(2, 3)", "#1 1 428 s@11 #2 1 #3 1 432 t@11 2 437"},
    {"SWAP a(), b()", "SWAP a(), b()", "462 a@6 462 b@6 1020"},
    {"SWAP a%(), b%(", "SWAP a%(), b%()", "463 a@7 463 b@7 1020"},
    {"LSET a$ = \"x\"", "LSET a$ = \"x\"", "425 a@5 0 s:x 483"},
    {"RSET a$(1) = b$", "RSET a$(1) = b$", "#1 1 428 a@11 425 b@5 0 484"},
    {"MID$(a$, 2) = \"x\"", "MID$(a$, 2) = \"x\"", "425 a@5 0 #2 1 605 s:x 156"},
    {"MID$ (a$, 2, 1) = b$", "MID$(a$, 2, 1) = b$", "425 a@5 0 #2 1 #1 1 425 b@5 0 156"},
    // Memory writes, registers, VOID.
    {"POKE$ 1000, \"abc\"", "POKE$ 1000, \"abc\"", "#1000 1 s:abc 489"},
    {"POKE 1000, 65", "POKE 1000, 65", "#1000 1 #65 1 283"},
    {"poke $3F8 65", "POKE $3F8,65", "L:1016 2 1 #65 1 283"},
    {"DPOKE a%:b%, 1", "DPOKE a%:b%, 1", "89 a@1 0 2 1 89 b@1 0 2 1 155 #1 1 284"},
    {"LPOKE a, -1", "LPOKE a, -1", "158 a@0 0 1 #1 50 1 285"},
    {"BYTE{1000} = 5", "BYTE{1000} = 5", "#1000 1 #5 1 283"},
    {"BYTE {1000} = 5", "BYTE{1000} = 5", "#1000 1 #5 1 283"},
    {"WORD[a} := 5", "WORD{a} := 5", "158 a@0 0 1 #5 1 284"},
    {"{a} = 5", "{a} = 5", "158 a@0 0 1 #5 1 285"},
    {"SINGLE{a} = x", "SINGLE{a} = x", "158 a@0 0 1 158 x@0 0 286"},
    {"DOUBLE{a} = 1.5", "DOUBLE{a} = 1.5", "158 a@0 0 1 #1.5 287"},
    {"CHAR{a} = \"x\"", "CHAR{a} = \"x\"", "158 a@0 0 1 s:x 487"},
    {"{1000}.x = 5", "{1000}.x = 5", "#1000 1 #5 1 642 x@14"},
    {"{p}.y# = 2", "{p}.y# = 2", "158 p@0 0 1 #2 643 y@15"},
    {"{p}.s$ = \"x\"", "{p}.s$ = \"x\"", "158 p@0 0 1 s:x 645 s@16"},
    {"BMOVE a, b, 10", "BMOVE a, b, 10", "158 a@0 0 1 158 b@0 0 1 #10 1 582"},
    {"MEMBFILL a, 10, 0", "MEMBFILL a, 10, 0", "158 a@0 0 1 #10 1 #0 1 863"},
    {"_AX = 5", "_AX= 5", "#5 1 328"},
    {"_AX=5,_BX=6", "_AX=5,_BX=6", "#5 1 328 #6 1 329"},
    {"_ds=1 _es=2", "_DS=1 _ES=2", "#1 1 352 #2 1 353"},
    {"_EFL = 1", "_EFL= 1", "#1 1 351"},
    {"~x", "~x", "158 x@0 0 1 656"},
    {"VOID x", "VOID x", "158 x@0 0 656"},
    {"DEFINT \"i-n\"", "DEFINT \"i-n\"", ""},
    {"DEFI i-n", "DEFINT \"i-n\"", ""},
};

// Numeric expressions: every operator level, the primaries and the literals.
const Golden kExpressions[] = {
    {"y = a AND b OR c", "y = a AND b OR c", "158 a@0 0 1 158 b@0 0 1 9 2 1 158 c@0 0 1 10 2 159 y@0 0"},
    {"y = a < b AND c < d", "y = a < b AND c < d",
     "158 a@0 0 158 b@0 0 33 2 1 158 c@0 0 158 d@0 0 33 2 1 9 2 159 y@0 0"},
    {"y = a & b < c", "y = a & b < c", "158 a@0 0 1 158 b@0 0 1 9 2 158 c@0 0 33 2 159 y@0 0"},
    {"y = a | b", "y = a | b", "158 a@0 0 1 158 b@0 0 1 10 2 159 y@0 0"},
    {"y = a ^^ b || c && d", "y = a ^^ b || c && d",
     "158 a@0 0 49 158 b@0 0 49 158 c@0 0 49 158 d@0 0 49 9 2 49 10 2 49 88 2 159 y@0 0"},
    {"y = a XOR b EQV c", "y = a XOR b EQV c", "158 a@0 0 1 158 b@0 0 1 88 2 1 158 c@0 0 1 460 2 159 y@0 0"},
    {"y = a imp b", "y = a IMP b", "158 a@0 0 1 158 b@0 0 1 457 2 159 y@0 0"},
    {"y = a << 2 + 1", "y = a << 2 + 1", "158 a@0 0 1 #2 #1 7 1 12 2 159 y@0 0"},
    {"y = a >> b", "y = a >> b", "158 a@0 0 1 158 b@0 0 1 13 2 159 y@0 0"},
    {"y = a - b - c", "y = a - b - c", "158 a@0 0 158 b@0 0 8 158 c@0 0 8 159 y@0 0"},
    {"y = a MOD 3 * 2", "y = a MOD 3 * 2", "158 a@0 0 #3 #2 5 82 159 y@0 0"},
    {"y = a div b", "y = a DIV b", "158 a@0 0 158 b@0 0 86 159 y@0 0"},
    {"y = a % b", "y = a % b", "158 a@0 0 1 158 b@0 0 1 83 2 159 y@0 0"},
    {"y = a \\ b", "y = a \\ b", "158 a@0 0 1 158 b@0 0 1 68 2 159 y@0 0"},
    {"y = a / b * c", "y = a / b * c", "158 a@0 0 158 b@0 0 6 158 c@0 0 5 159 y@0 0"},
    {"y = 2^3^2", "y = 2^3^2", "#2 #3 47 #2 47 159 y@0 0"},
    {"y = -2^2", "y = -2^2", "#2 #2 47 50 159 y@0 0"},
    {"y = -a^b^c", "y = -a^b^c", "158 a@0 0 158 b@0 0 47 50 158 c@0 0 47 159 y@0 0"},
    {"y = +a", "y = +a", "158 a@0 0 159 y@0 0"},
    {"y = !a", "y = !a", "158 a@0 0 104 2 159 y@0 0"},
    {"y = ~a", "y = ~a", "158 a@0 0 1 48 2 159 y@0 0"},
    {"y = NOT a AND b", "y = NOT a AND b", "158 a@0 0 1 158 b@0 0 1 9 2 1 48 2 159 y@0 0"},
    {"y = (a + b) * c", "y = (a + b) * c", "158 a@0 0 158 b@0 0 7 158 c@0 0 5 159 y@0 0"},
    {"y = x .GE. y", "y = x >= y", "158 x@0 0 158 y@0 0 30 2 159 y@0 0"},
    {"y = x => y", "y = x => y", "158 x@0 0 158 y@0 0 30 2 159 y@0 0"},
    {"y = a .le. b", "y = a <= b", "158 a@0 0 158 b@0 0 32 2 159 y@0 0"},
    {"y = a =< b", "y = a =< b", "158 a@0 0 158 b@0 0 32 2 159 y@0 0"},
    {"y = a .NE. b", "y = a <> b", "158 a@0 0 158 b@0 0 35 2 159 y@0 0"},
    {"y = a >< b", "y = a >< b", "158 a@0 0 158 b@0 0 35 2 159 y@0 0"},
    {"y = a != b", "y = a != b", "158 a@0 0 158 b@0 0 35 2 159 y@0 0"},
    {"y = a .LT. b", "y = a < b", "158 a@0 0 158 b@0 0 33 2 159 y@0 0"},
    {"y = a > b", "y = a > b", "158 a@0 0 158 b@0 0 31 2 159 y@0 0"},
    {"y = a == b", "y = a == b", "158 a@0 0 158 b@0 0 651 2 159 y@0 0"},
    {"y = a .EQ. b", "y = a = b", "158 a@0 0 158 b@0 0 34 2 159 y@0 0"},
    {"y = a!=b", "y = a!=b", "164 a@2 0 2 158 b@0 0 34 2 159 y@0 0"},
    {"y = &HFF", "y = &HFF", "L:255 2 159 y@0 0"},
    {"y = &hff", "y = &hff", "L:255 2 159 y@0 0"},
    {"y = &FF", "y = &FF", "L:255 2 159 y@0 0"},
    {"y = $FF", "y = $FF", "L:255 2 159 y@0 0"},
    {"y = &B1", "y = &B1", "L:177 2 159 y@0 0"},
    {"y = &O17", "y = &O17", "L:15 2 159 y@0 0"},
    {"y = %101", "y = %101", "L:5 2 159 y@0 0"},
    {"y = &X101", "y = &X101", "L:5 2 159 y@0 0"},
    {"y = &HFFFFFFFF", "y = &HFFFFFFFF", "L:-1 2 159 y@0 0"},
    {"y = 1.5E3", "y = 1.5E3", "#1500 159 y@0 0"},
    {"y = .25", "y = .25", "#0.25 159 y@0 0"},
    {"y = 0.1", "y = 0.1", "3 39322 39321 39321 16313 159 y@0 0"},
    {"y = n% + w& + b| + f!", "y = n% + w& + b| + f!",
     "89 n@1 0 2 160 w@3 0 2 7 162 b@4 0 2 7 164 f@2 0 2 7 159 y@0 0"},
    {"y = a(1) + b%(1, 2)", "y = a(1) + b%(1, 2)", "#1 1 356 a@6 #1 1 #2 1 389 b@7 2 2 7 159 y@0 0"},
    {"y = r.x + r.y#", "y = r.x + r.y#", "634 r@17 x@14 2 635 r@17 y@15 7 159 y@0 0"},
    {"y = a$ = b$", "y = a$ = b$", "425 a@5 0 425 b@5 0 450 2 159 y@0 0"},
    {"y = a$ + b$ = c$", "y = a$ + b$ = c$", "425 a@5 0 425 b@5 0 435 425 c@5 0 450 2 159 y@0 0"},
    {"y = a$ .LE. b$", "y = a$ <= b$", "425 a@5 0 425 b@5 0 455 2 159 y@0 0"},
    {"y = a$ >< b$", "y = a$ >< b$", "425 a@5 0 425 b@5 0 451 2 159 y@0 0"},
    {"y = a$ < b$ AND c", "y = a$ < b$ AND c", "425 a@5 0 425 b@5 0 454 2 1 158 c@0 0 1 9 2 159 y@0 0"},
};

// Functions of every argument class.
const Golden kFunctions[] = {
    {"y = SIN(x)", "y = SIN(x)", "158 x@0 0 21 159 y@0 0"},
    {"y = abs(-1)", "y = ABS(-1)", "#1 50 51 159 y@0 0"},
    {"y = sinx", "y = sinx", "158 sinx@0 0 159 y@0 0"},
    {"y = LOG10(x)", "y = LOG10(x)", "158 x@0 0 94 159 y@0 0"},
    {"y = BYTE(x)", "y = BYTE(x)", "158 x@0 0 1 117 2 159 y@0 0"},
    {"y = BTST(x, 3)", "y = BTST(x, 3)", "158 x@0 0 1 #3 1 129 2 159 y@0 0"},
    {"y = BOUND(x, 0, 9)", "y = BOUND(x, 0, 9)", "158 x@0 0 1 #0 1 #9 1 896 2 159 y@0 0"},
    {"y = GETSIZE(1, 2, 3, 4)", "y = GETSIZE(1, 2, 3, 4)", "#1 1 #2 1 #3 1 #4 1 939 2 159 y@0 0"},
    {"y = ADD(a, b, c)", "y = ADD(a, b, c)", "158 a@0 0 1 158 b@0 0 1 65 158 c@0 0 1 65 2 159 y@0 0"},
    {"y = PEEK(&HB800:0)", "y = PEEK(&HB800:0)", "L:47104 2 1 #0 1 155 62 2 159 y@0 0"},
    {"y = PEEK((a+1)*2)", "y = PEEK((a+1)*2)", "158 a@0 0 #1 7 #2 5 1 62 2 159 y@0 0"},
    {"y = COMBIN(5, 2)", "y = COMBIN(5, 2)", "#5 1 #2 1 110 159 y@0 0"},
    {"y = IMIN(a, b)", "y = IMIN(a, b)", "158 a@0 0 1 158 b@0 0 1 153 2 159 y@0 0"},
    {"y = MIN(a, b, c)", "y = MIN(a, b, c)", "158 a@0 0 158 b@0 0 151 158 c@0 0 151 159 y@0 0"},
    {"y = FACT(5)", "y = FACT(5)", "#5 1 109 159 y@0 0"},
    {"y = RND", "y = RND", "148 159 y@0 0"},
    {"y = RND(5)", "y = RND(5)", "148 159 y@0 0"},
    {"y = SGN(x)", "y = SGN(x)", "158 x@0 0 146 2 159 y@0 0"},
    {"y = ROUND(x)", "y = ROUND(x)", "158 x@0 0 81 159 y@0 0"},
    {"y = ROUND(x, 2)", "y = ROUND(x, 2)", "158 x@0 0 #2 1 203 159 y@0 0"},
    {"y = TIMER", "y = TIMER", "15 2 159 y@0 0"},
    {"y = _AX", "y = _AX", "292 2 159 y@0 0"},
    {"y = PI", "y = PI", "14 159 y@0 0"},
    {"y = DOUBLE{a}", "y = DOUBLE{a}", "158 a@0 0 1 289 159 y@0 0"},
    {"y = INT{a", "y = INT{a }", "158 a@0 0 1 63 2 159 y@0 0"},
    {"y = RANDOM(10)", "y = RANDOM(10)", "#10 148 5 84 159 y@0 0"},
    {"y = FRE()", "y = FRE()", "427 2 159 y@0 0"},
    {"y = FRE(0)", "y = FRE(0)", "426 2 159 y@0 0"},
    {"y = ASC(a$)", "y = ASC(a$)", "425 a@5 0 441 2 159 y@0 0"},
    {"y = VAL(a$)", "y = VAL(a$)", "425 a@5 0 549 159 y@0 0"},
    {"y = INSTR(a$, b$)", "y = INSTR(a$, b$)", "425 a@5 0 425 b@5 0 601 478 2 159 y@0 0"},
    {"y = RINSTR(a$, b$)", "y = RINSTR(a$, b$)", "425 a@5 0 425 b@5 0 605 583 2 159 y@0 0"},
    {"y = INSTR(a$, b$, 3)", "y = INSTR(a$, b$, 3)", "425 a@5 0 425 b@5 0 #3 1 478 2 159 y@0 0"},
    {"y = INSTR(2, a$, b$)", "y = INSTR(2, a$, b$)", "#2 1 425 a@5 0 425 b@5 0 581 478 2 159 y@0 0"},
    {"y = *a$", "y = *a$", "425 a@5 0 2 159 y@0 0"},
    {"y = *a()", "y = *a()", "462 a@6 2 159 y@0 0"},
    {"y = ARRPTR(b$())", "y = ARRPTR(b$())", "467 b@11 2 159 y@0 0"},
    {"y = V:a$", "y = V:a$", "425 a@5 0 157 2 159 y@0 0"},
    {"y = V:a(1)", "y = V:a(1)", "#1 1 376 a@6 2 159 y@0 0"},
    {"y = VARPTR(r.)", "y = VARPTR(r.)", "659 r@17 2 159 y@0 0"},
    {"y = DIM?(a())", "y = DIM?(a())", "462 a@6 533 2 159 y@0 0"},
    {"y = EOF(1)", "y = EOF( #1)", "#1 1 977 2 159 y@0 0"},
    {"y = LOF(#2)", "y = LOF(#2)", "#2 1 976 2 159 y@0 0"},
    {"y = TRUE", "y = TRUE", "L:-1 2 159 y@0 0"},
    {"y = FALSE", "y = FALSE", "L:0 2 159 y@0 0"},
    {"y = INP(#1)", "y = INP(#1)", "#1 1 564 2 159 y@0 0"},
    {"y = INP&(^&H60)", "y = INP&(^&H60)", "L:96 2 1 619 2 159 y@0 0"},
    {"y = INP%(PORT 96)", "y = INP%(PORT 96)", "#96 1 621 2 159 y@0 0"},
    {"y = {a}", "y ={a}", "158 a@0 0 1 64 2 159 y@0 0"},
    {"y = {(&HB800:0)}", "y ={(&HB800:0)}", "L:47104 2 1 #0 1 155 64 2 159 y@0 0"},
    {"y = {p}.x", "y ={p}.x", "158 p@0 0 1 640 x@14 2 159 y@0 0"},
    {"y = {p}.z#", "y ={p}.z#", "158 p@0 0 1 641 z@15 159 y@0 0"},
    {"y = LEN(\"abc\")", "y = LEN(\"abc\")", "s:abc 438 2 159 y@0 0"},
    {"y = LEN(r.)", "y = LEN(r.)", "649 r@17 2 159 y@0 0"},
    {"y = LEN(point:)", "y = LEN(point:)", "648 point@13 2 159 y@0 0"},
    {"y = POPUP(a$, 1, 2, 3)", "y = POPUP(a$, 1, 2, 3)", "425 a@5 0 #1 1 #2 1 #3 1 660 2 159 y@0 0"},
    {"y = INTR(&H21, _AX = &H3000)", "y = INTR(&H21, _AX = &H3000)",
     "L:33 2 1 L:12288 2 1 328 661 2 159 y@0 0"},
    {"y = INTR(16_ah=0,_bl=1)", "y = INTR(16_AH=0,_BL=1)", "#16 1 #0 1 336 #1 1 333 661 2 159 y@0 0"},
    {"y = RC_INTERSECT(1, 2, 3, 4, a#(1), b, c, d)", "y = RC_INTERSECT(1, 2, 3, 4, a#(1), b, c, d)",
     "#1 1 #2 1 #3 1 #4 1 #1 1 356 a@6 1 158 b@0 0 1 158 c@0 0 1 158 d@0 0 1 834 "
     "952 #1 1 953 2 386 a@6 1 2 159 b@0 0 2 159 c@0 0 2 159 d@0 0 2 159 y@0 0"},
    {"y = FSFIRST(a$, 0)", "y = FSFIRST(a$, 0)", "425 a@5 0 #0 1 872 2 159 y@0 0"},
    {"y = FSNEXT()", "y = FSNEXT()", "873 2 159 y@0 0"},
    {"y = FSETDTA(a)", "y = FSETDTA(a)", "158 a@0 0 1 874 2 159 y@0 0"},
    {"y = C:a%(1, L:2)", "y = C:a%(1, L:2)", "89 a@1 0 #1 1 920 #2 1 921 L:6 922 2 159 y@0 0"},
    {"y = P:1000(L:2)", "y = P:1000(L:2)", "#1000 1 #2 1 112 921 L:4 1034 2 159 y@0 0"},
    {"y = C:1000()", "y = C:1000()", "#1000 1 L:0 922 2 159 y@0 0"},
    {"y = MSHRINK(a, 10)", "y = MSHRINK(a, 10)", "158 a@0 0 1 #10 1 926 2 159 y@0 0"},
    {"y = FN f(1)", "y = FN f(1)", "#1 L:-1 968 f@19 1 159 y@0 0"},
    {"y = @f", "y = @f", "968 f@19 0 159 y@0 0"},
    {"y = FN g$(1) = \"a\"", "y = FN g$(1) = \"a\"", "#1 L:-1 969 g@20 1 s:a 450 2 159 y@0 0"},
    {"y = ALERT(1, a$, 1, b$)", "y = ALERT(1, a$, 1, b$)", "#1 1 425 a@5 0 #1 1 425 b@5 0 584 2 159 y@0 0"},
    {"y = EXEC(a$, b$)", "y = EXEC(a$, b$)", "425 a@5 0 425 b@5 0 1019 2 159 y@0 0"},
    {"y = HIWORD(x)", "y = HIWORD(x)", "158 x@0 0 1 112 115 2 159 y@0 0"},
    {"y = FSATTR(a$, 1)", "y = FSATTR(a$, 1)", "425 a@5 0 #1 1 L:3 700 2 159 y@0 0"},
    {"y = FGATTR(a$)", "y = FGATTR(a$)", "425 a@5 0 L:2 700 2 159 y@0 0"},
    {"y = STICK(0)", "y = STICK(0)", "#0 1 L:4 700 2 159 y@0 0"},
    {"y = _Huge(a, b)", "y = _Huge(a, b)", "158 a@0 0 1 158 b@0 0 1 L:6 700 2 159 y@0 0"},
    {"y = FROUND(2.5)", "y = FROUND(2.5)", "#2.5 475 16352 7 59 159 y@0 0"},
    {"y = FROUND(x, 2)", "y = FROUND(x, 2)", "158 x@0 0 #2 1 L:7 700 159 y@0 0"},
    {"y = _Share", "y = _Share", "L:8 700 2 159 y@0 0"},
    {"y = LOCK(#1, 2, 3)", "y = LOCK(#1, 2, 3)", "#1 1 #2 1 #3 1 L:9 700 2 159 y@0 0"},
};

// String expressions and function calls with every kind of argument.
const Golden kStrings[] = {
    {"s$ = \"abc", "s$ = \"abc\"", "s:abc 424 s@5 0"},
    {"s$ = \"\"", "s$ = \"\"", "404 0 424 s@5 0"},
    {"s$ = \"a b\"", "s$ = \"a b\"", "s:a_b 424 s@5 0"},
    {"a$ = b$ + \"x\"", "a$ = b$ + \"x\"", "425 b@5 0 s:x 435 424 a@5 0"},
    {"s$ = CHR$(65, 66)", "s$ = CHR$(65, 66)", "#65 1 406 #66 1 406 435 424 s@5 0"},
    {"s$ = MKI$(1)", "s$ = MKI$(1)", "#1 1 408 424 s@5 0"},
    {"s$ = MKD$(x)", "s$ = MKD$(x)", "158 x@0 0 440 424 s@5 0"},
    {"s$ = SPACE$(3)", "s$ = SPACE$(3)", "#3 1 472 424 s@5 0"},
    {"s$ = HEX$(255)", "s$ = HEX$(255)", "#255 1 412 424 s@5 0"},
    {"s$ = HEX$(255, 4)", "s$ = HEX$(255, 4)", "#255 1 #4 1 414 424 s@5 0"},
    {"s$ = DEC$(n)", "s$ = DEC$(n)", "158 n@0 0 1 456 424 s@5 0"},
    {"s$ = STR$(x)", "s$ = STR$(x)", "158 x@0 0 469 424 s@5 0"},
    {"s$ = STR$(x, 5)", "s$ = STR$(x, 5)", "158 x@0 0 #5 1 470 424 s@5 0"},
    {"s$ = STR$(x, 5, 2)", "s$ = STR$(x, 5, 2)", "158 x@0 0 #5 1 #2 1 471 424 s@5 0"},
    {"s$ = STRING$(3, \"ab\")", "s$ = STRING$(3, \"ab\")", "#3 1 s:ab 606 424 s@5 0"},
    {"s$ = STRING$(3, 65)", "s$ = STRING$(3, 65)", "#3 1 #65 1 473 424 s@5 0"},
    {"s$ = LEFT$(a$)", "s$ = LEFT$(a$)", "425 a@5 0 446 424 s@5 0"},
    {"s$ = RIGHT$(a$, 2)", "s$ = RIGHT$(a$, 2)", "425 a@5 0 #2 1 449 424 s@5 0"},
    {"s$ = MID$(a$, 2)", "s$ = MID$(a$, 2)", "425 a@5 0 #2 1 605 485 424 s@5 0"},
    {"s$ = MID$(a$, 2, 3)", "s$ = MID$(a$, 2, 3)", "425 a@5 0 #2 1 #3 1 485 424 s@5 0"},
    {"s$ = TRIM$(a$)", "s$ = TRIM$(a$)", "425 a@5 0 1003 424 s@5 0"},
    {"s$ = ZTRIM$(a$)", "s$ = ZTRIM$(a$)", "425 a@5 0 L:14 700 424 s@5 0"},
    {"s$ = upper$(a$)", "s$ = UPPER$(a$)", "425 a@5 0 481 424 s@5 0"},
    {"s$ = CHAR{1000}", "s$ = CHAR{1000}", "#1000 1 486 424 s@5 0"},
    {"s$ = PEEK$(a, 3)", "s$ = PEEK$(a, 3)", "158 a@0 0 1 #3 1 488 424 s@5 0"},
    {"s$ = INPUT$(3)", "s$ = INPUT$(3)", "#3 1 560 424 s@5 0"},
    {"s$ = INPUT$(3, 1)", "s$ = INPUT$(3,#1)", "#3 1 #1 1 561 424 s@5 0"},
    {"s$ = MIRROR$(a$)", "s$ = MIRROR$(a$)", "425 a@5 0 594 424 s@5 0"},
    {"s$ = XLATE$(a$, t%())", "s$ = XLATE$(a$, t%())", "425 a@5 0 463 t@7 595 424 s@5 0"},
    {"s$ = INKEY$", "s$ = INKEY$", "608 424 s@5 0"},
    {"s$ = DATE$ + TIME$", "s$ = DATE$ + TIME$", "808 809 435 424 s@5 0"},
    {"s$ = _Name$", "s$ = _Name$", "L:15 700 424 s@5 0"},
    {"s$ = DIR$(0)", "s$ = DIR$(0)", "#0 1 948 424 s@5 0"},
    {"s$ = MIN(a$, b$, c$)", "s$ = MIN(a$, b$, c$)", "425 a@5 0 425 b@5 0 1044 425 c@5 0 1044 424 s@5 0"},
    {"s$ = MAX(a$, b$)", "s$ = MAX(a$, b$)", "425 a@5 0 425 b@5 0 1043 424 s@5 0"},
    {"y = MIN(1, 2)", "y = MIN(1, 2)", "#1 #2 151 159 y@0 0"},
    {"s$ = PRED(\"b\")", "s$ = PRED(\"b\")", "s:b 441 79 406 424 s@5 0"},
    {"s$ = SUCC(a$)", "s$ = SUCC(a$)", "425 a@5 0 441 80 406 424 s@5 0"},
    {"y = PRED(5)", "y = PRED(5)", "#5 1 79 2 159 y@0 0"},
    {"s$ = r.t$", "s$ = r.t$", "636 r@17 t@16 424 s@5 0"},
    {"s$ = {p}.t$", "s$ = {p}.t$", "158 p@0 0 1 644 t@16 424 s@5 0"},
    {"s$ = a$(1) + b$(1, 2)", "s$ = a$(1) + b$(1, 2)", "#1 1 428 a@11 #1 1 #2 1 432 b@11 2 435 424 s@5 0"},
    {"s$ = @g$(1) + FN h$", "s$ = @g$(1) + FN h$", "#1 L:-1 969 g@20 1 969 h@20 0 435 424 s@5 0"},
    {"p(x, y#, 1 + 2)", "p(x, y#, 1 + 2)", "204 x@0 0 L:0 204 y@0 0 L:0 #1 #2 7 L:-1 570 p@12 3"},
    {"p(s$, s$ + \"\")", "p(s$, s$ + \"\")", "425 s@5 0 L:5 425 s@5 0 404 0 435 L:-2 570 p@12 2"},
    {"p(a(), b$())", "p(a(), b$())", "462 a@6 1010 L:6 467 b@11 1010 L:11 570 p@12 2"},
    {"p(x%, f!, w&, b|)", "p(x%, f!, w&, b|)",
     "205 x@1 0 L:1 206 f@2 0 L:2 207 w@3 0 L:3 208 b@4 0 L:4 570 p@12 4"},
    {"p(x% + 1, a(1))", "p(x% + 1, a(1))", "89 x@1 0 2 #1 7 L:-1 #1 1 356 a@6 L:-1 570 p@12 2"},
    {"p(1,)", "p(1,)", "#1 L:-1 570 p@12 1"},
    {"p(1", "p(1)", "#1 L:-1 570 p@12 1"},
    {"p()", "p()", "570 p@12 0"},
    {"zz", "zz", "570 zz@12 0"},
    // The command keyword lookup is the first form: a bare "p" is PRINT.
    {"p", "PRINT", "557 255"},
};

// Comments and blanks.
const Golden kLayout[] = {
    {"", "", ""},
    {"   ", "", ""},
    {"' only a comment", "' only a comment", ""},
    {"// note", "// note", ""},
    {"/*/ x = 1", "/*/ x = 1", "#1 159 x@0 0"},
    {"/* a */ x = 1 /* b", "/* a */ x = 1 /* b", "#1 159 x@0 0"},
    {"  x\t=  1  ", "x =  1", "#1 159 x@0 0"},
    {"x = 1 ' comment", "x = 1 ' comment", "#1 159 x@0 0"},
    {"y = a // rest", "y = a // rest", "158 a@0 0 159 y@0 0"},
    {"y = a /* c */ + b", "y = a /* c */ + b", "158 a@0 0 158 b@0 0 7 159 y@0 0"},
};

// The empty subclass gives these tests a suite name of their own while they keep the checker
// harness. GoogleTest builds a new fixture for each test but not for each row of a table, so a
// row's fresh program has to come from a reset between rows, not from the fixture's construction.
class GoldenTest : public CheckerTest {};

// In the expected code the number after @ is the name's category: 0 for a plain name, then 1 to 5
// for %, !, &, | and $, 6 and up for arrays, 14 to 16 for record fields. An array name is followed
// by its index count when there are several, as in a@6 2. A plain variable is changed by one
// token, so x -= 2 ends in 175, but a record field is loaded, changed and stored: r.x += 2 gives
// 634, the operand, 65, then 638. The DEFINT rows are accepted and expect no code at all.
TEST_F(GoldenTest, Assignments) { RunGoldenLines(*this, kAssignments); }
// The token order shows how operators bind. 2^3^2 gives 2 3 47 2 47, so it groups from the left
// and means 64, not 512; -2^2 negates after the power and means -4. In a MOD 3 * 2 the product
// comes first, so the divisor is 6. NOT a AND b negates the whole AND. Spacing can change the
// reading: a!=b compares the variable a! for equality, while a != b is the unequal operator. The
// constant 0.1 is token 3 and the four words of its double, lowest first, 39322 being 999A hex.
TEST_F(GoldenTest, NumericExpressions) { RunGoldenLines(*this, kExpressions); }
// Arguments that are left out or extra show up in the code. INSTR without a start gets 601 and
// RINSTR 605, while RND(5) gives the same code as RND. ADD with three values is folded in pairs,
// 65 after b and again after c. For C: calls the long before 922 is the size of the arguments in
// bytes: a word and an L: long make 6. Functions that share token 700 are told apart by the long
// before it. FROUND(2.5) adds 0.5 first, held as the top word 16352, which is 3FE0 hex. A missing
// closing brace is put into the text.
TEST_F(GoldenTest, FunctionArgumentClasses) { RunGoldenLines(*this, kFunctions); }
// In a call, a marker follows the code of an argument. A variable or whole array that is passed as
// such has its category as marker, so x% has 1, s$ has 5 and b$() has 11; a numeric expression has
// -1 and a string expression -2. An array element such as a(1) counts as an expression. The word
// after the procedure name is the number of arguments, and the empty place in p(1,) is not
// counted. In the expected code a blank inside a literal is written as an underscore, as in s:a_b,
// because blanks separate the items there.
TEST_F(GoldenTest, StringsAndCalls) { RunGoldenLines(*this, kStrings); }
TEST_F(GoldenTest, BlanksAndComments) { RunGoldenLines(*this, kLayout); }

// Rejected lines: the furthest position any alternative reached.
TEST_F(GoldenTest, RejectedLinesAndTheirFurthestPosition) {
  // A rejected line has no normalized text or code worth comparing, so a row holds just the input
  // and a position, unlike the rows of the tables above.
  struct Rejected {
    // The line is given as typed, with its blanks. They matter, because the position beside it
    // counts them: one more blank before the fault moves the expected number up by one.
    const char* line;
    // Counted from 0 in the typed line. It may equal the length of the line, which puts the cursor
    // behind the last character: "a = 1 +" has seven characters and stops at 7, where the missing
    // operand would begin. It is the maximum over the alternatives tried, so a statement form that
    // fails late hides one that fails early, whichever of them is tried last.
    size_t furthest;
  };
  // A position can be checked by counting. In "y = &H123456789" the digits start at 6, eight of
  // them fill 6 to 13, and the ninth stands at 14. Whether a comma is passed depends on the list:
  // the seventh index is reached at 18, behind its comma, but LOCK has room for three arguments
  // and stops on the comma at 16. SWAP a, b$ reads the second name completely before its type is
  // refused, hence 10, the end of the line. A position of 0 means that no form got past the first
  // character.
  const Rejected cases[] = {
      {"a=1 b=2", 4},                  // text left after the statement
      {"f! += x", 3},                  // += is not an operator of truth values
      {"s$ += \"x\"", 3},
      {"x == 1", 3},                   // "=" is read, "= 1" is no value
      {"a = 1 +", 7},
      {"y = a MODb", 6},               // a word operator needs a non-letter after it
      {"y = &G", 5},
      {"y = &H123456789", 14},         // eight hexadecimal digits at most
      {"y = a(1,2,3,4,5,6,7)", 18},    // a seventh index
      {"y = SIN X", 8},
      {"y = a%b", 6},                  // a% is read first, then b is left over
      {"y = INTR(&H21, _QX = 1)", 15}, // not a register of the list
      {"y = LOCK(1, 2, 3, 4)", 16},
      {"SWAP a, b$", 10},
      {"SWAP a(), b", 11},
      {"ADD s$, \"x\"", 4},            // no target with +=: ADD fails, then the assignment
      {"POKE 1000", 9},
      {"_A = 1", 0},                   // register words must be written in full
      {"_AXY = 1", 3},
      {"y = FN", 6},
      {"y = LEN(5)", 8},
      {"1 + 2", 0},
      {"lab: x = 1", 5},
      {"j 1, 2", 2},                   // without GOSUB, arguments need parentheses
  };
  // The rows do not build on one another, so new ones can go in at any place. A failure names the
  // line itself, which makes a row easy to find without counting through the table.
  for (const Rejected& r : cases) {
    // Names stay known from one check to the next on the same program, so the reset has to come
    // before the check. With it a row gives the same result alone, in another order or after a row
    // has been added above it.
    Reset();
    // The check runs with the default options, under which some statements that have no parser yet
    // are kept as text and accepted. A row with such a statement, for example BOX 1,2,3,4, would
    // therefore not be rejected here; it needs the strict options that the core tests pass.
    auto o = Check(r.line);
    // A failed expectation does not end the loop, so one run reports all rows that differ. If a
    // line is accepted by mistake, the position check below still runs and may add a second
    // message for the same row.
    EXPECT_FALSE(o.ok) << r.line;
    // The position is checked apart from the rejection because a change in the grammar can leave a
    // line rejected but move the cursor. For "lab: x = 1" the 5 shows that the label was accepted
    // and the text behind it was not; a 0 would mean that the label form had failed as well.
    EXPECT_EQ(o.furthest, r.furthest) << r.line;
  }
}

}  // namespace
}  // namespace checkertest
