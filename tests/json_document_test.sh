#!/bin/sh
# The --json document of the sample image is what a script reads: standard
# output is one JSON document and nothing else (the README's pipe to jq), and
# it holds the sample's fields and the run's outcome.
# Usage: json_document_test.sh VUDARIDO SAMPLE
set -eu
"$1" --file "$2" --json | jq -e . >/dev/null
"$1" --file "$2" --json 2>/dev/null | python3 -c '
import json, sys
doc = json.load(sys.stdin)
assert doc["valid"] is True, doc["problems"]
assert doc["board"]["serial"] == {"encoding": "text", "value": "SN0001"}, doc["board"]
assert doc["product"]["asset"]["value"] == "ASSET-1"
assert doc["chassis"]["type_name"] == "Rack Mount Chassis"
assert doc["multirecord"]["records"][0]["data"] == "11121314"
assert doc["run"] == {"exit_status": 0, "results": [], "reasons": [], "notes": [], "dry_run": False,
                      "pieces": [], "changes": []}, doc["run"]
'
