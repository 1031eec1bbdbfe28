# What the demo's visit (examples/demo/visit.txt) must reach, whether it
# played headless or in a window; sourced by the checks that play it.
# expect_visit OUT PAGES PROBE: OUT the demo's output, PAGES its pictures'
# folder, PROBE the picture probe. Ends the check with status 1 on the
# first thing missing.
expect_visit() {
  out="$1"; pages="$2"; probe="$3"
  for page in trends alarms recipes media home; do
    grep -q "^demo: step .*\"click [0-9]* 450\" done: page $page shown" "$out" ||
      fail "the click did not show the $page page"
  done
  grep -q '^demo: step .*"click 731 450" done: page \$PageSetting shown' "$out" ||
    fail "the click did not show the settings menu"
  grep -q '^demo: the export of the empty event log says "Nothing to export yet"; no file written$' "$out" ||
    fail "the export of the empty event log did not say there is nothing to export"
  grep -q '^demo: recipe edit refused without login: no editor opened, the table locked$' "$out" ||
    fail "a recipe cell could be edited without a login"
  grep -q '^demo: set-point write refused without login: the controller holds \([0-9]*\) (was \1)' "$out" ||
    fail "the set-point was not refused without a login"
  grep -q '^demo: set-point written after login' "$out" || fail "the set-point was not written after the login"
  for end in 95 10; do
    grep -q "^demo: the set-point slider dragged past its end (10 - 95): the controller holds $end\$" "$out" ||
      fail "the set-point slider dragged past its end did not write $end"
  done
  for state in off on; do
    grep -q "^demo: outlet pump switched $state: coil 1 reads" "$out" ||
      fail "the outlet pump's switch did not turn its coil $state"
  done
  grep -q '^demo: the alarm banner shows ".*pump fault' "$out" || fail "the pump fault did not reach the banner"
  grep -q '^demo: during the pump fault the flow reads 0 and the running light is out$' "$out" ||
    fail "the outlet pump's running light stayed on during the pump fault"
  grep -q '^demo: the alarm page lists the pump fault: [1-9][0-9]* active, [1-9][0-9]* in the history' "$out" ||
    fail "the alarm page did not list the pump fault"
  grep -q '^demo: after the acknowledgement the active alarms'"'"' table lists 0 rows, the history [1-9][0-9]*$' "$out" ||
    fail "the active alarms' table still lists the acknowledged alarm that ended"
  grep -q '^demo: the pump fault is acknowledged' "$out" || fail "the pump fault was not acknowledged"
  grep -q '^demo: recipe "Fill" reached the controller: set-point 85, inlet 90, outlet 30' "$out" ||
    fail "the recipe did not reach the controller"
  grep -q '^demo: the recipe file imported: "Imported successfully", saved: Normal 60 70 50; Fill 85 90 30; Drain 20 15 90$' "$out" ||
    fail "the changed recipe file was not imported and saved"
  grep -q '^demo: recipe "Fill" edited on the keyboard: outlet speed 35$' "$out" ||
    fail "the keys typed into the recipe cell's editor did not reach the cell"
  grep -q '^demo: the cell'"'"'s editor refused set-point 200: the cell keeps 85 (selected) and says "The value is out of range"; its type label: "Type: Integer, 10 - 95"$' "$out" ||
    fail "the recipe cell's editor took a set-point beyond its limits, did not say why or what the cell takes, or left the kept value unselected"
  grep -q '^demo: the first key of the next try (8) took the refusal'"'"'s message away$' "$out" ||
    fail "the cell editor's refusal stayed once the next try was typed"
  grep -q '^demo: typed after the refusal, the recipe'"'"'s set-point is 80$' "$out" ||
    fail "the set-point typed after the cell editor's refusal was not taken whole"
  grep -q '^demo: the recipe file with set-point 0x1A refused: "Import failed", "Line [0-9][0-9]*, column Set-point %[^"]*", the recipe keeps set-point 80; the controller holds set-point 85, inlet 90, outlet 30 (was 85, 90, 30)$' "$out" ||
    fail "the recipe file with a set-point that is no plain number was imported, changed the controller, or its box did not name the line and column"
  grep -q '^demo: Drain not applied: a box says "Recipe not applied. Outside the limits: Set-point % (10 - 95)" (the range joined by no-break spaces), the controller holds set-point 85$' "$out" ||
    fail "a recipe outside its limits was applied, or its box did not keep the range on one line"
  grep -q '^demo: the recipes saved: Normal 60 70 50; Fill 80 90 35; Drain 20 15 90$' "$out" ||
    fail "the recipes as edited and imported were not saved"
  grep -q '^demo: Home'"'"'s first frame: the tank at [0-9]* of the level'"'"'s [0-9]*, the slider at the set-point 85$' "$out" ||
    fail "Home's first frame did not show the tank's level and the set-point"
  grep -q '^demo: set-point 5 refused: a box says "The value is out of range (10 - 95)", the controller holds 85$' "$out" ||
    fail "the set-point field's refusal was not shown with its range"
  grep -q '^demo: six Chinese characters typed into the set-point: 1 box says "The value is not a number", the controller holds 85$' "$out" ||
    fail "Chinese typed into the set-point field was not refused with one box"
  grep -q '^demo: after one Close 0 boxes are left$' "$out" || fail "a box was left over the page after one Close"
  grep -q '^demo: the confirmation names the value: "Write the new set-point 20 %?"$' "$out" ||
    fail "the confirmation did not name the value to be written"
  grep -q '^demo: right after the confirmation the field shows 20 and the slider 20$' "$out" ||
    fail "right after the confirmation the slider did not show the field's set-point"
  grep -q '^demo: after the edit the title bar is at y 0 and the navigation bar at y 424$' "$out" ||
    fail "Home stayed scrolled after the edit"
  [ "$(tail -n 1 "$out")" = "demo: the visit ended well" ] || fail "the last line: $(tail -n 1 "$out")"
  n=$(ls "$pages"/*.png 2>/dev/null | wc -l)
  [ "$n" -eq 42 ] || fail "$n pictures written, 42 expected"
  "$probe" "$pages"/*.png || fail "a picture shows nothing"
}
