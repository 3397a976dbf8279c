// Linked with one of the player's rooms whole and the rooms below it: a call
// from the room into a room above it finds no definition here, and the link
// fails. Never run.
int main()
{
    return 0;
}
