#!/bin/sh
# The --json document of the sample image is JSON that a script can read:
# everything from the line that is "{" on, parsed by Python's json module.
# Usage: json_document_test.sh VUDARIDO SAMPLE
set -eu
"$1" --file "$2" --json | sed -n '/^{$/,$p' | python3 -c '
import json, sys
doc = json.load(sys.stdin)
assert doc["valid"] is True, doc["problems"]
assert doc["board"]["serial"] == {"encoding": "text", "value": "SN0001"}, doc["board"]
assert doc["product"]["asset"]["value"] == "ASSET-1"
assert doc["chassis"]["type_name"] == "Rack Mount Chassis"
assert doc["multirecord"]["records"][0]["data"] == "11121314"
'
