/* written by an earlier run; must survive */
int kept = 1;
