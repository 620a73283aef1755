# Shared by the bench scripts, sourced after they set $work: the figures of one timed run and their
# medians. Each script keeps its own policy for failed and cut-off runs.

# elapsed_and_peak LOG: "seconds peak_kib" from the log of `/usr/bin/time -v -o LOG`
elapsed_and_peak() {
    local secs kib
    secs=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$1" | awk -F: '{ if (NF==3) print $1*3600+$2*60+$3; else print $1*60+$2 }')
    kib=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$1")
    echo "$secs $kib"
}

median() { sort -n | awk '{a[NR]=$1} END { if (NR%2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2 }'; }
col() { awk -v c="$1" '{print $c}' "$work/times-$2"; }
