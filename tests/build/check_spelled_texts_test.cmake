cmake_minimum_required(VERSION 3.25)
# The spelled-texts check on small trees: each holds one product file, one test file and an
# allow-list, and the check must pass the tree, or refuse it with the one line expected.
# Run with -DNODE=<node> -DCHECKER=<check-spelled-texts.mjs> -DWORK=<scratch folder>.

set(failures "")
set(number 0)

# A fresh tree with `product` at `product_path`, `test` at `test_path` and `allowed` as its
# allow-list; `expected` empty: the check passes, else it fails and prints that line.
function(expect label product_path product test_path test allowed expected)
  math(EXPR n "${number} + 1")
  set(number ${n} PARENT_SCOPE)
  set(root ${WORK}/case${n})
  file(REMOVE_RECURSE ${root})
  file(WRITE ${root}/${product_path} "${product}\n")
  file(WRITE ${root}/${test_path} "${test}\n")
  file(WRITE ${root}/allowed.txt "${allowed}\n")
  execute_process(COMMAND ${NODE} ${CHECKER} ${root} ${root}/allowed.txt
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expected STREQUAL "")
    if(NOT rc EQUAL 0)
      list(APPEND failures "${label}: refused, should pass:\n${out}${err}")
    endif()
  else()
    string(FIND "${out}" "${expected}\n" at)
    if(NOT rc EQUAL 1 OR at EQUAL -1)
      list(APPEND failures "${label}: expected \"${expected}\", got (${rc}):\n${out}${err}")
    endif()
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

set(h src/m/m.h)
set(t tests/m/m_test.cc)
set(gone [[inline constexpr const char* kGone = "It is gone.";]])
set(only " is checked by tests only through its constant")

expect("spelled" ${h} "${gone}" ${t} [[EXPECT_EQ(a, kGone);
EXPECT_EQ(b, "It is gone.");]] "" "")
expect("through the constant only" ${h} "${gone}" ${t} [[EXPECT_EQ(a, kGone);]] "" "src/m/m.h: kGone \"It is gone.\"${only}")
expect("named by no test" ${h} "${gone}" ${t} [[EXPECT_EQ(a, kGoneForGood);]] "" "")
expect("split over lines on both sides" ${h} [[inline constexpr const char* kLong =
    "It is gone "
    "for good.";]] ${t} [[EXPECT_EQ(a, kLong);
EXPECT_EQ(b,
          "It is gone "
          "for good.");]] "" "")
expect("quotes escaped" ${h} [[inline constexpr const char* kSay = "Say \"hi\".";]]
       ${t} [[EXPECT_EQ(a, kSay);
EXPECT_EQ(b, R"({"error":"Say \"hi\"."})");]] "" "")
expect("a platform text's Linux wording" ${h} [[inline constexpr Wording kTray{
    .windows = "Click it.",
    .linux_desktop = "Open its menu.",
};]] ${t} [[EXPECT_EQ(text(kTray), "Click it.");]] "" "src/m/m.h: kTray \"Open its menu.\"${only}")
expect("a page constant" ui/src/a.ts [[export const NOTE = 'It isn\'t here.';]]
       ui/src/a.test.ts [[expect(x).toBe(NOTE);]] "" "ui/src/a.ts: NOTE \"It isn't here.\"${only}")
expect("a page constant spelled" ui/src/a.ts [[export const NOTE = 'It isn\'t here.';]]
       ui/src/a.test.ts [[expect(x).toBe(NOTE);
expect(y).toBe("It isn't here.");]] "" "")
expect("a member of a page table, in an end-to-end file" ui/src/a.ts [[export const MESSAGES = {
  type: 'Choose a PNG.',
} as const;]] ui/e2e/a.e2e.ts [[expect(x).toBe(MESSAGES.type);]] "" "ui/src/a.ts: MESSAGES.type \"Choose a PNG.\"${only}")
set(feed [[inline constexpr const char* kFeed = "https://x.example/feed";]])
expect("allowed" ${h} "${feed}" ${t} [[fetch(kFeed);]] "kFeed: an address" "")
expect("allowed but spelled" ${h} "${feed}" ${t} [[fetch(kFeed);
fetch("https://x.example/feed");]] "kFeed: an address" "allowed.txt: kFeed is allowed but needs it no longer")

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "the spelled-texts check misjudged:\n${text}")
endif()
message(STATUS "the spelled-texts check judged ${number} trees right")
