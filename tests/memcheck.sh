#!/usr/bin/env bash
# Runs both end-to-end suites with every specrow run under valgrind's memcheck.
# usage: tests/memcheck.sh SPECROW
# A run with an invalid read or write, a jump on uninitialised memory or a
# leaked block ends with status 99, which the suites report as a wrong exit
# status. The logs stay in the folder printed at the end; blocks still
# reachable at exit are listed there too (the early exits leave their streams
# to the end of the process).
set -euo pipefail
specrow=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/specrow-memcheck.XXXXXX)
mkdir "$work/bin" "$work/logs"
# valgrind finds the program on PATH and passes its name as argv[0], so the
# usage line still names "specrow".
ln -s "$specrow" "$work/bin/specrow"
cat > "$work/specrow" <<WRAPPER
#!/usr/bin/env bash
PATH="$work/bin:\$PATH" exec valgrind --error-exitcode=99 --leak-check=full \\
  --show-leak-kinds=all --errors-for-leak-kinds=definite,indirect,possible \\
  --log-file="$work/logs/%p.log" specrow "\$@"
WRAPPER
chmod +x "$work/specrow"
status=0
python3 "$here/end_to_end.py" "$work/specrow" "$here/cases" || status=1
# valgrind needs more address space than the 1 GiB limit leaves, and more
# descriptors than six (it cannot start with so few).
python3 "$here/failure_cases.py" "$work/specrow" --address-limit=none \
  "--skip=output_past_file_size_limit_few_descriptors:valgrind cannot start with six descriptors" \
  || status=1
echo "valgrind logs: $work/logs"
grep -h -e "ERROR SUMMARY" -e "in use at exit" "$work"/logs/*.log | sed 's/^==[0-9]*== *//' |
  sort | uniq -c
exit $status
