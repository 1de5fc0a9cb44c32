// The polkit rule for the urgent reboot and the power requests, evaluated as polkitd evaluates it: the rule file is
// run with a polkit object that collects its function, which is then asked about each
// action and subject. Run by node.
"use strict";
const fs = require("fs");
const assert = require("assert");

const rules = [];
const polkit = {
  Result: { YES: "yes", NO: "no", AUTH_ADMIN: "auth_admin", NOT_HANDLED: null },
  addRule: (rule) => rules.push(rule),
};
new Function("polkit", fs.readFileSync(process.argv[2], "utf8"))(polkit);
assert.strictEqual(rules.length, 1, "the file adds one rule");

function subject(groups, where) {
  return Object.assign({ user: "carpc", pid: 4242, seat: "", session: "", local: false,
                         active: false, isInGroup: (g) => groups.includes(g) }, where);
}
const member = ["carpc", "dialout", "kelvane"];
const outsider = ["carpc", "dialout"];
const desktop = { seat: "seat0", session: "2", local: true, active: true };
const background = { seat: "seat0", session: "3", local: true, active: false };
const ssh = { seat: "", session: "5", local: false, active: true };
const service = {};  // the user manager's services belong to no session

const cases = [
  // action, groups, where, expected answer
  ["org.freedesktop.login1.reboot", member, desktop, "yes"],
  ["org.freedesktop.login1.reboot-multiple-sessions", member, desktop, "yes"],
  ["org.freedesktop.login1.reboot-ignore-inhibit", member, desktop, "yes"],
  ["org.freedesktop.login1.reboot", member, service, "yes"],
  ["org.freedesktop.login1.reboot-ignore-inhibit", member, service, "yes"],
  ["org.freedesktop.login1.reboot", member, ssh, null],
  ["org.freedesktop.login1.reboot", member, background, null],
  ["org.freedesktop.login1.reboot", outsider, desktop, null],
  ["org.freedesktop.login1.reboot", outsider, service, null],
  // The clean power requests: granted alike, but an application's block still holds them up.
  ["org.freedesktop.login1.power-off", member, desktop, "yes"],
  ["org.freedesktop.login1.power-off", member, service, "yes"],
  ["org.freedesktop.login1.power-off-multiple-sessions", member, service, "yes"],
  ["org.freedesktop.login1.suspend", member, service, "yes"],
  ["org.freedesktop.login1.suspend-multiple-sessions", member, desktop, "yes"],
  ["org.freedesktop.login1.power-off", member, ssh, null],
  ["org.freedesktop.login1.suspend", outsider, service, null],
  ["org.freedesktop.login1.power-off-ignore-inhibit", member, service, null],
  ["org.freedesktop.login1.suspend-ignore-inhibit", member, desktop, null],
  ["org.freedesktop.login1.hibernate", member, service, null],
  ["org.freedesktop.login1.set-reboot-parameter", member, service, null],
];
for (const [action, groups, where, expected] of cases) {
  const answer = rules[0]({ id: action }, subject(groups, where));
  assert.strictEqual(answer === undefined ? null : answer, expected,
                     `${action} for ${groups.join(",")} ${JSON.stringify(where)}`);
}
console.log(`${cases.length} cases pass`);
