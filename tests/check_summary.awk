# Sums up a ctest log for ./check: one line per test level, the failing
# tests with their whole output, then ctest's own closing lines, the last
# of which is "N% tests passed, N tests failed out of N" as CI reads it.
#   awk -f check_summary.awk LABELS CTEST_LOG
# LABELS holds "level test-number" lines; a test without one is "other".
# Tests are known by number: a parameterised name may hold blanks.

FNR == NR { level[$2] = $1; next }

# "  12/1051 Test  #34: Name ....   Passed    0.01 sec"
/^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: / {
    in_failure = 0
    number = $0
    sub(/^ *[0-9]+\/[0-9]+ +Test +#/, "", number)
    sub(/:.*/, "", number)
    g = (number in level) ? level[number] : "other"
    seen[g] = 1
    if ($0 ~ / Passed +[0-9.]+ sec/)
        passed[g]++
    else if ($0 ~ /Skipped/)
        skipped[g]++
    else {
        failed[g]++
        failures = failures $0 "\n"
        in_failure = 1
    }
    next
}
/^ +Start +[0-9]+: / { in_failure = 0; next }
/^[0-9]+% tests passed, / { closing = $0; in_failure = 0; after = 1; next }
after {
    if ($0 ~ /^Total Test time/)
        total_time = $0
    else if ($0 != "")
        tail = tail $0 "\n"
    next
}
in_failure { failures = failures $0 "\n" }

function report(g, line) {
    line = sprintf("%-9s %d passed", g ":", passed[g])
    if (failed[g])
        line = line sprintf(", %d failed", failed[g])
    if (skipped[g])
        line = line sprintf(", %d skipped", skipped[g])
    print line
    all_passed += passed[g]
    all_failed += failed[g]
    done[g] = 1
}

END {
    n = split("unit scenario host e2e pty package", levels, " ")
    for (i = 1; i <= n; i++)
        if (levels[i] in seen)
            report(levels[i])
    for (g in seen)
        if (!(g in done))
            report(g)
    if (failures != "")
        printf "\n%s\n", failures
    if (tail != "")
        printf "%s", tail
    if (total_time != "")
        print total_time
    if (closing != "")
        print closing
    else
        printf "%d passed, %d failed\n", all_passed, all_failed + 1
}
